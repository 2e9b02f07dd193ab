// The activity log: levels, engine lines, the 300-entry model and the log page's view state.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/client/log_entry.h"
#include "app/client/log_model.h"
#include "app/client/log_page_state.h"

namespace vantrel::app {
namespace {

// Every entry carries the same fixed time, and its message is just its number in decimal, so a
// test can tell from the messages alone which entries are left and in what order.
LogEntry entry(int number, const QString& level = log_level::kInfo) {
    return {QDateTime(QDate(2026, 7, 27), QTime(9, 5, 3)), level, QString::number(number)};
}

// Reads the page through its model interface, row 0 first, so the list is in the order a view
// would show; an empty page gives an empty list.
QList<QString> messagesOn(const LogPageState& page) {
    QList<QString> messages;
    for (int row = 0; row < page.rowCount(); ++row)
        messages.append(page.data(page.index(row), LogModel::MessageRole).toString());
    return messages;
}

// A line with two keywords still gets one level: "warn and debug" is a warning, while "[Debug] an
// error in debug output" stays debug. "error", "failed" and "panic" also count as warnings, and a
// line without a keyword, even an empty one, is info. The exemption for the core's stop report is
// narrow: with "failed" after "stopping", or with "app" in place of the core, the line stays a
// warning.
TEST(LogLevelTest, FirstKeywordInOrderIgnoringCase) {
    const struct {
        const char* line;
        QString level;
    } cases[] = {
        {"[Warning] core: Xray started", log_level::kWarning},
        {"warn and debug", log_level::kWarning},
        {"[Debug] an error in debug output", log_level::kDebug},
        {"dial tcp: FAILED to connect", log_level::kWarning},
        {"runtime: PANIC", log_level::kWarning},
        {"Error: gone", log_level::kWarning},
        {"accepted tcp:127.0.0.1:443 [direct]", log_level::kInfo},
        // The core's own report of its end, after every stop the user makes.
        {"2026/12/15 10:42:13.500112 [Warning] core: Xray 1.8.24 stopping", log_level::kInfo},
        {"[Warning] core: Xray 25.1.30 stopping", log_level::kInfo},
        {"[Warning] core: Xray 1.8.24 stopping failed", log_level::kWarning},
        {"[Warning] app: stopping", log_level::kWarning},
        {"", log_level::kInfo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levelForLine(QString::fromUtf8(c.line)), c.level) << c.line;
}

// Month, day and time parts are padded to two digits, but the year is not padded to four: 987
// stays "987".
TEST(LogTimeTest, YearAndTwoDigitParts) {
    EXPECT_EQ(formatLogTime(QDateTime(QDate(2026, 7, 27), QTime(9, 5, 3))), "2026-07-27 09:05:03");
    EXPECT_EQ(formatLogTime(QDateTime(QDate(987, 12, 1), QTime(23, 59, 0))), "987-12-01 23:59:00");
}

// A bound of -1 keeps all lines. A positive bound counts from the end and only over lines that are
// not blank, so "a\nb\nc\n\n" with 2 gives b and c; a bound larger than the text has lines keeps
// them all.
TEST(EngineLinesTest, TrimmedNonEmptyLinesInOrderAndOnlyTheLastWhenBounded) {
    const struct {
        const char* text;
        qsizetype keepLast;
        QList<QString> lines;
    } cases[] = {
        {"  \n\t\r\n \n", -1, {}},
        {"", -1, {}},
        {"one\r\ntwo\r\n", -1, {"one", "two"}},
        {"  spaced  \n\nlast", -1, {"spaced", "last"}},
        {"a\nb\nc\n\n", 2, {"b", "c"}},
        {"a\nb\n", 1, {"b"}},
        {"\nonly", 5, {"only"}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);  // the views point into it
        QList<QString> lines;
        for (QStringView line : engineLines(text, c.keepLast))
            lines.append(line.toString());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(LogModelTest, AdditionsInsertRowsAndTrimTheOldestWithoutAReset) {
    LogModel log;
    QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&log, &QAbstractItemModel::modelReset);
    for (int number = 1; number <= 305; ++number)
        log.append({entry(number)});

    // An assertion that stops the test, because first(), last() and row 299 below need a filled
    // log.
    ASSERT_EQ(log.count(), 300);
    // Appends 301 to 305 each pushed out one entry, 1 to 5, hence five removals and 6 as the
    // oldest left. entries() runs from oldest to newest.
    EXPECT_EQ(log.entries().first().message, "6");
    EXPECT_EQ(log.entries().last().message, "305");
    EXPECT_EQ(inserted.count(), 305);
    EXPECT_EQ(removed.count(), 5);
    EXPECT_EQ(reset.count(), 0);
    const QModelIndex last = log.index(299);
    EXPECT_EQ(log.data(last, LogModel::TimeTextRole), "2026-07-27 09:05:03");
    EXPECT_EQ(log.data(last, LogModel::LevelRole), log_level::kInfo);

    // A batch larger than the log keeps its newest entries; the rows it replaces go in one
    // removal and the new ones come in one insertion.
    inserted.clear();
    // The counts below must cover the batch alone. The reset spy is not cleared, as no step of
    // this test may reset the model.
    removed.clear();
    QList<LogEntry> batch;
    for (int number = 1000; number < 1400; ++number)
        batch.append(entry(number));
    log.append(batch);
    EXPECT_EQ(log.count(), 300);
    // Of the 400 numbers 1000 to 1399 the first 100 do not fit, so the log starts at 1100. All 300
    // earlier rows go.
    EXPECT_EQ(log.entries().first().message, "1100");
    EXPECT_EQ(log.entries().last().message, "1399");
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);

    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// What the table and the detail show of a core line: escapes as the exported file writes them,
// never the characters themselves (boxes, a turned-around line); the entry keeps the original.
TEST(LogModelTest, MessagesShowControlCharactersAsTheExportsEscapes) {
    LogModel log;
    const QString raw = QStringLiteral("\x1b[31mred\x1b[0m\ttab \u202Eexe.txt \\x1b typed\r");
    log.append({{QDateTime(QDate(2026, 7, 27), QTime(9, 5, 3)), log_level::kInfo, raw}});
    // The typed backslash is doubled, which keeps a typed "\x1b" distinct from a real escape
    // character shown as \x1b.
    const QString shown =
        QStringLiteral("\\x1b[31mred\\x1b[0m\\ttab \\u202eexe.txt \\\\x1b typed\\r");
    EXPECT_EQ(log.data(log.index(0), LogModel::MessageRole).toString(), shown);
    EXPECT_EQ(log.data(log.index(0), Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(log.entries().first().message, raw);
    LogPageState page{log};
    EXPECT_EQ(messagesOn(page), QList<QString>{shown});
}

class LogPageTest : public ::testing::Test {
  protected:
    // Numbering carries on from one call to the next, so a later call's entries are always newer
    // and have higher numbers.
    void add(int count, const QString& level = log_level::kInfo) {
        for (int i = 0; i < count; ++i)
            log.append({entry(++added, level)});
    }

    // Must stay declared before the page, which is built on it and has to be destroyed first.
    LogModel log;
    LogPageState page{log};
    int added = 0;
};

// Pages hold ten entries: 23 to 14, 13 to 4, then 3 to 1.
TEST_F(LogPageTest, TwentyThreeEntriesMakeThreePagesNewestFirst) {
    add(23);
    EXPECT_EQ(page.totalPages(), 3);
    EXPECT_EQ(page.filteredCount(), 23);
    EXPECT_EQ(messagesOn(page).first(), "23");
    page.setPageIndex(2);
    EXPECT_EQ(messagesOn(page), (QList<QString>{"3", "2", "1"}));
    // New entries push the older ones further down; the page index is kept.
    add(1);
    EXPECT_EQ(page.pageIndex(), 2);
    EXPECT_EQ(messagesOn(page), (QList<QString>{"4", "3", "2", "1"}));
    // There is no page 7, so the last page stays shown.
    page.setPageIndex(7);
    EXPECT_EQ(page.pageIndex(), 2);
}

// The 27 entries make three pages, so index 2 is valid before the filter changes. No matches still
// count as one page, not zero.
TEST_F(LogPageTest, FilterWithoutMatchesIsOneEmptyPageAndChoosingAFilterStartsAtPageOne) {
    add(15, log_level::kInfo);
    add(12, log_level::kWarning);
    page.setPageIndex(2);
    page.setFilter(log_level::kDebug);
    EXPECT_EQ(page.pageIndex(), 0);
    EXPECT_EQ(page.totalPages(), 1);
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_TRUE(page.filteredEntries().isEmpty());

    // The warnings are numbers 16 to 27, so the newest comes first and twelve of them need a
    // second page.
    page.setFilter(log_level::kWarning);
    EXPECT_EQ(page.filteredCount(), 12);
    EXPECT_EQ(page.totalPages(), 2);
    EXPECT_EQ(messagesOn(page).first(), "27");
    for (const LogEntry& shown : page.filteredEntries())
        EXPECT_EQ(shown.level, log_level::kWarning);
}

TEST_F(LogPageTest, ClearWhileOnPageThreeReturnsToTheFirstPage) {
    add(25);
    page.setPageIndex(2);
    // Created after the move to page three, so it counts only the move that clearing causes, which
    // must be signalled once.
    QSignalSpy pageMoved(&page, &LogPageState::pageIndexChanged);
    log.clear();
    EXPECT_EQ(page.pageIndex(), 0);
    EXPECT_EQ(page.totalPages(), 1);
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_EQ(pageMoved.count(), 1);
}

TEST_F(LogPageTest, ResetRestoresAllLevelsOnTheFirstPage) {
    add(30, log_level::kWarning);
    page.setFilter(log_level::kWarning);
    page.setPageIndex(1);
    page.reset();
    // The texts are written out here, so a change to an option's wording or order fails the test.
    EXPECT_EQ(page.filter(), "全部日志");
    EXPECT_EQ(page.pageIndex(), 0);
    EXPECT_EQ(LogPageState::filterOptions(), (QStringList{"全部日志", "信息", "调试", "警告"}));
}

}  // namespace
}  // namespace vantrel::app
