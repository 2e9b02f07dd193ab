// The main window after a real sign-in: page switching, the home page's texts and button per
// controller state, the security rows, and the log page's table and paging. The controller is
// the real one; the engine on the VPN channel and the public sites are stand-ins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/client/client_controller.h"
#include "app/ui/app_root.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "support/preference_fixture.h"
#include "support/signed_in_fixture.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

using Page = ClientController::Page;

// Drives the signed-in window through object names: a test clicks or presses keys through ui_,
// waits until the shell_ controllers or the items reach a state, then compares texts and
// properties. State can also be set from the other end, through engine_ before a connect or
// through shell_->log(), and the pages must follow it. SetUp has to leave the connection idle
// before a test starts. Items are looked up again after a page switch, because a page that is not
// selected is absent from the window rather than hidden.
class MainWindow : public SignedInFixture {
  protected:
    // Runs the preference set-up by name and then signs in itself. A fatal failure inside signIn()
    // ends just that helper, so it is checked here before shell_ is used. The wait matters because
    // the start button is disabled while the connection is busy, and a click on it then would do
    // nothing.
    void SetUp() override {
        PreferenceFixture::SetUp();
        signIn();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return !shell_->connection()->busy(); }));
    }

    // The button's object name ends in the page's numeric value, so selected(int(Page::Log)) reads
    // the Log button. The button must be present, since its property is read without a null check.
    bool selected(int page) {
        return ui_->find("sidebarButton_" + QString::number(page))->property("selected").toBool();
    }

    // Buttons between the arrows as "1 2* 3 ... 12" ("*" selected).
    QString pageBar() {
        QStringList parts;
        // Probes numbers rather than walking the layout; numbers without a button are skipped. The
        // upper bound leaves room for the longest bar tested, which has 12 pages.
        for (int n = 1; n <= 30; ++n) {
            QQuickItem* button = ui_->find("pageButton_" + QString::number(n));
            if (!button) continue;
            // The gap is worked out from the page count, not read from an item. With 12 pages the
            // buttons are 1, 2, 3 and 12, so "..." goes before 12; with 4 pages the fourth follows
            // the third directly. An extra button after the third would add a second "..." and
            // fail the comparison.
            if (n > 3 && shell_->log()->page()->totalPages() > 4) parts << "...";
            parts << QString::number(n) + (button->property("selected").toBool() ? "*" : "");
        }
        return parts.join(' ');
    }

    // Returns the first shown top-level widget of the wanted type, or null. Visibility is checked
    // because a closed dialog can remain in Qt's list until it is deleted.
    template <typename Widget>
    static Widget* visibleTopLevel() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible())
                return found;
        return nullptr;
    }

    // Gives null when either the button or the dialog fails to appear in time, so callers assert
    // on the result before using it.
    QFileDialog* openSaveDialog() {
        if (!waitUntil([&] { return ui_->find("exportLogsButton"); })) return nullptr;
        ui_->click("exportLogsButton");
        QFileDialog* dialog = nullptr;
        // The assignment inside the condition is intended: the poll that ends the wait also leaves
        // the dialog it found in the variable.
        waitUntil([&] { return dialog = visibleTopLevel<QFileDialog>(); });
        return dialog;
    }

    // Looks the field up by the object name Qt gives it inside its own widget dialog. A native
    // system dialog would have no such child and the result would be null.
    static QLineEdit* fileNameField(QFileDialog* dialog) {
        return dialog->findChild<QLineEdit*>("fileNameEdit");
    }
    // Takes the first button of the box. value(0) yields null for an empty list where an index
    // would be out of range, and the cast passes that null on.
    static QPushButton* saveButton(QFileDialog* dialog) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        return buttons ? qobject_cast<QPushButton*>(buttons->buttons().value(0)) : nullptr;
    }
    // Clears the proposed name before typing, so it can be called again on a dialog that is still
    // open, as the replace test does.
    static void typeFileName(QFileDialog* dialog, const QString& name) {
        QLineEdit* field = fileNameField(dialog);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // Key by key, with the text a keyboard would give (QTest's own knows only ASCII).
        for (const QChar c : name) {
            // The key code is 0 and the character travels as the event's text, which is what the
            // line edit inserts. There is one event pair per UTF-16 unit. sendEvent delivers at
            // once, so events on the stack are fine.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
    }

    // Replaces the log with a known set, so that entries already there cannot upset the counts.
    // Levels repeat in threes and the message is the index: entry 23 has 23 % 3 = 2 and is a "警告"
    // with the text "23".
    void fillLog(int count) {
        shell_->log()->clear();
        QList<LogEntry> entries;
        const QString levels[] = {"信息", "调试", "警告"};
        for (int i = 0; i < count; ++i)
            entries.append({QDateTime::currentDateTime(), levels[i % 3], QString::number(i)});
        shell_->log()->model()->append(entries);
    }
};

TEST_F(MainWindow, OpensOnHomeAndTheSidebarSwitchesPages) {
    EXPECT_EQ(ui_->text("accountValue"), "Alice");
    EXPECT_TRUE(selected(int(Page::Home)));
    EXPECT_TRUE(ui_->find("sidebarButton_0")->isEnabled());
    EXPECT_EQ(ui_->find("versionText")->property("color").value<QColor>(), QColor("#5D6B82"));

    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    EXPECT_TRUE(ui_->find("logPage"));
    // The old page must be gone, not merely covered by the new one.
    EXPECT_FALSE(ui_->find("homePage"));
    EXPECT_TRUE(selected(int(Page::Log)));
    EXPECT_FALSE(selected(int(Page::Home)));
    // A second click on the selected page must leave it in place.
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    EXPECT_TRUE(ui_->find("logPage"));

    ui_->click("sidebarButton_" + QString::number(int(Page::Security)));
    EXPECT_TRUE(ui_->find("securityPage"));
    EXPECT_EQ(shell_->selectedPage(), Page::Security);
}

TEST_F(MainWindow, HomePageFollowsTheControllerState) {
    EXPECT_EQ(ui_->text("statusTitle"), "未启动服务");
    EXPECT_EQ(ui_->text("statusDetail"), "安全通道未建立");
    EXPECT_EQ(ui_->text("vpnButton"), "启动服务");
    EXPECT_EQ(ui_->text("downloadValue"), "0.0 KB/s");
    EXPECT_EQ(ui_->text("latencyValue"), "-- ms");
    EXPECT_FALSE(ui_->find("totalsLine"));

    // The connect has to stay in progress, otherwise the working label and the spinner could be
    // gone before they are checked.
    engine_.holdConnect = true;
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil([&] { return ui_->text("vpnButton") == "操作中..."; }));
    EXPECT_FALSE(ui_->find("vpnButton")->isEnabled());
    EXPECT_TRUE(ui_->find("busySpinner"));
}

// A connect started from the tray: its spinner runs only while someone can see it.
TEST_F(MainWindow, TheSpinnerRunsOnlyWhileTheWindowIsShown) {
    engine_.holdConnect = true;
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil([&] { return ui_->find("busySpinner") != nullptr; }));
    // The same item is kept across hide and show, so the test sees this spinner stop and start
    // again, not a new one being made.
    QQuickItem* spinner = ui_->find("busySpinner");
    EXPECT_TRUE(spinner->property("running").toBool());
    ui_->view().hide();
    // Waits instead of checking at once, as the animation may stop a little after the window is
    // hidden. The connect is still held, so the reason for the change is visibility and not a
    // finished connect.
    EXPECT_TRUE(waitUntil([&] { return !spinner->property("running").toBool(); }));
    ui_->view().show();
    EXPECT_TRUE(waitUntil([&] { return spinner->property("running").toBool(); }));
}

TEST_F(MainWindow, ConnectedHomeAndSecurityPages) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Security)));
    EXPECT_EQ(ui_->text("securityStatus_0"), "待启用");
    EXPECT_EQ(ui_->text("securityStatus_3"), "未连接");
    EXPECT_EQ(ui_->text("securityDescription_1"),
              "连接后启用安全 DNS 路由，防止 DNS 劫持，保护您的隐私安全。");
    EXPECT_EQ(ui_->text("statementFirstLine"), "连接后，您的连接由 Vantrel 安全服务保护。");
    // The mark is compared by icon name. While disconnected it just has to differ from "check",
    // which is reserved for the connected state.
    EXPECT_NE(ui_->find("statementMark")->property("name").toString(), "check");
    ui_->click("sidebarButton_0");

    // Steps above zero are set before the connect so that a download rate can appear for the wait
    // below.
    engine_.downlinkStep = 200 * 1024;
    engine_.uplinkStep = 10 * 1024;
    ui_->click("vpnButton");
    // Being connected is not enough: the flag can be set before the first rate arrives, and the
    // home page would then still show "0.0 KB/s".
    ASSERT_TRUE(waitUntil([&] {
        return shell_->connection()->connected() && shell_->figures()->downloadRate() > 0;
    }));
    EXPECT_EQ(ui_->text("statusTitle"), "已连接");
    EXPECT_EQ(ui_->text("vpnButton"), "停止服务");
    EXPECT_TRUE(ui_->find("vpnButton")->isEnabled());
    // The rate depends on timing, so the test checks that it is not zero and that it has the unit,
    // not an exact number.
    EXPECT_NE(ui_->text("downloadValue"), "0.0 KB/s");
    EXPECT_TRUE(ui_->text("downloadValue").endsWith(" KB/s"));
    EXPECT_TRUE(ui_->find("totalsLine"));
    EXPECT_TRUE(ui_->text("totalsLine").startsWith("累计：下载 "));

    ui_->click("sidebarButton_" + QString::number(int(Page::Security)));
    EXPECT_EQ(ui_->text("securityStatus_0"), "已启用");
    EXPECT_EQ(ui_->text("securityStatus_2"), "已启用");
    EXPECT_EQ(ui_->text("securityStatus_3"), "正常");
    EXPECT_EQ(ui_->text("securityDescription_3"), "未检测到风险，您的设备当前状态良好。");
    EXPECT_EQ(ui_->text("securityDescription_1"),
              "安全 DNS 路由已启用，防止 DNS 劫持，保护您的隐私安全。");
    EXPECT_EQ(ui_->text("statementFirstLine"), "您的连接由 Vantrel 安全服务保护。");
    EXPECT_EQ(ui_->find("statementMark")->property("name").toString(), "check");
}

TEST_F(MainWindow, LogPagePagesFiltersAndClears) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    // A page holds ten entries, so 10 entries make one page and 11 make two. The cases sit on both
    // sides of that edge and of the change from four buttons to a bar with a gap. With 120 entries
    // and index 4, page 5 is shown but has no button, so no number carries the star.
    const struct {
        int entries;
        int page;  // index shown
        const char* bar;
    } cases[] = {
        {0, 0, "1*"},
        {10, 0, "1*"},
        {11, 1, "1 2*"},
        {25, 2, "1 2 3*"},
        {40, 3, "1 2 3 4*"},
        {50, 0, "1* 2 3 ... 5"},
        {120, 4, "1 2 3 ... 12"},
        {120, 11, "1 2 3 ... 12*"},
    };
    for (const auto& c : cases) {
        // The log is filled before the index is set, because the wanted page exists only once its
        // entries do.
        fillLog(c.entries);
        shell_->log()->page()->setPageIndex(c.page);
        ASSERT_TRUE(waitUntil([&] { return ui_->find("logCount"); }));
        EXPECT_EQ(pageBar(), c.bar) << c.entries << "/" << c.page;
        EXPECT_EQ(ui_->text("logCount"), QString("共 %1 条").arg(c.entries));
        EXPECT_EQ(ui_->find("previousPage")->isEnabled(), c.page > 0) << c.entries;
        EXPECT_EQ(bool(ui_->find("emptyLog")), c.entries == 0) << c.entries;
        EXPECT_EQ(ui_->find("clearLogsButton")->isEnabled(), c.entries > 0) << c.entries;
    }

    fillLog(25);
    ui_->click("pageButton_3");
    // Buttons count from 1 and the index from 0, so button 3 gives index 2, the last page of 25
    // entries.
    EXPECT_EQ(shell_->log()->page()->pageIndex(), 2);
    EXPECT_FALSE(ui_->find("nextPage")->isEnabled());
    // Of the 25 entries, numbers 2, 5, 8 and so on up to 23 are warnings, which makes 8. They fit
    // on one page, so the view must also leave index 2, which no longer exists.
    shell_->log()->page()->setFilter("警告");  // as the drop-down does
    EXPECT_EQ(pageBar(), "1*");
    EXPECT_EQ(ui_->text("logCount"), "共 8 条");

    // Taking the filter off brings back three pages, so the log is cleared while the last one is
    // shown and the bar must fall back to page 1.
    shell_->log()->page()->setFilter("全部日志");
    ui_->click("pageButton_3");
    ui_->click("clearLogsButton");
    ASSERT_TRUE(waitUntil([&] { return ui_->find("emptyLog"); }));
    EXPECT_EQ(pageBar(), "1*");
    EXPECT_FALSE(ui_->find("clearLogsButton")->isEnabled());
}

// A keyboard user who starts the service with Space keeps the focus ring on the button, though
// the button is disabled while it works and Qt Quick hands the focus back afterwards.
TEST_F(MainWindow, TheStartButtonKeepsItsFocusRingAfterASpacePress) {
    QQuickItem* button = ui_->find("vpnButton");
    ASSERT_TRUE(button);
    // The ring is looked up once and kept: its visibility is compared before, during and after the
    // button's loss of focus.
    auto* ring = button->findChild<QQuickItem*>("focusRing");
    ASSERT_TRUE(ring);
    // The number of Tab presses is limited so that a button outside the Tab order fails the
    // assertion below instead of looping for ever.
    for (int tab = 0; tab < 20 && !button->hasActiveFocus(); ++tab)
        ui_->pressKey(Qt::Key_Tab);
    ASSERT_TRUE(button->hasActiveFocus());
    EXPECT_TRUE(ring->isVisible());

    ui_->pressKey(Qt::Key_Space);
    ASSERT_TRUE(waitUntil(
        [&] { return shell_->connection()->connected() && !shell_->connection()->busy(); }));
    // Focus has its own wait because it can return after the controller has already finished.
    ASSERT_TRUE(waitUntil([&] { return button->hasActiveFocus(); }));
    EXPECT_EQ(ui_->text("vpnButton"), "停止服务");
    EXPECT_TRUE(ring->isVisible());

    // A pointer press puts the rings away until the next key.
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil(
        [&] { return !shell_->connection()->connected() && !shell_->connection()->busy(); }));
    // Stopping also disables the button for a while. The ring must stay hidden afterwards even if
    // the focus comes back to the button.
    EXPECT_FALSE(ring->isVisible());
}

// The log table is one Tab stop; the arrows move between rows; Enter and Space open the detail
// box, Escape closes it and the focus is back on the row. The box breaks lines between words.
TEST_F(MainWindow, LogRowsOpenByKeyboardAndTheDetailWrapsAtWords) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    // Emptied first so that the two entries below are the whole table and its last row is row 1.
    shell_->log()->clear();
    const QString words = QStringLiteral(
        "failed to dial tcp 203.0.113.7:443: connection refused, the dialer retries the dial "
        "after a while with the same outbound and reports each dial attempt to the log");
    // The newest entry is shown on top, so the one appended last, "second", becomes row 0 and the
    // long text row 1.
    shell_->log()->model()->append({{QDateTime::currentDateTime(), "警告", words},
                                    {QDateTime::currentDateTime(), "信息", "second"}});
    ASSERT_TRUE(waitUntil([&] { return ui_->find("logRow_1"); }));

    for (int tab = 0; tab < 30 && !ui_->find("logRow_0")->hasActiveFocus(); ++tab)
        ui_->pressKey(Qt::Key_Tab);
    ASSERT_TRUE(ui_->find("logRow_0")->hasActiveFocus());
    ui_->pressKey(Qt::Key_Down);
    ASSERT_TRUE(ui_->find("logRow_1")->hasActiveFocus());
    ui_->pressKey(Qt::Key_Down);  // the last row stays
    ASSERT_TRUE(ui_->find("logRow_1")->hasActiveFocus());

    // The order matters: the arrow keys above left the focus on row 1, and the Up at the end of
    // the first round moves it to row 0 for the second.
    const struct {
        Qt::Key key;
        const char* row;
        QString message;
    } opens[] = {{Qt::Key_Return, "logRow_1", words}, {Qt::Key_Space, "logRow_0", "second"}};
    for (const auto& open : opens) {
        SCOPED_TRACE(open.row);
        ASSERT_TRUE(ui_->find(open.row)->hasActiveFocus());
        ui_->pressKey(open.key);
        ASSERT_TRUE(waitUntil([&] { return ui_->find("logEntryDetailMessage"); }));
        QQuickItem* message = ui_->find("logEntryDetailMessage");
        EXPECT_EQ(message->property("text").toString(), open.message);
        EXPECT_TRUE(waitUntil([&] { return message->hasActiveFocus(); }));
        // The text must really wrap. On a single line the word check below would pass without
        // testing anything.
        if (open.message == words) {
            // Every word starts and ends on the same line.
            ASSERT_GT(message->property("lineCount").toInt(), 1);
            // Index of the current word in the full text. "failed" covers 0 to 5; adding its 6
            // letters and one space puts "to" at 7.
            qsizetype start = 0;
            for (const QString& word : words.split(' ')) {
                QRectF first, last;
                // Asks the text item where a character is drawn. Equal y values for a word's first
                // and last character mean that both are on one line.
                QMetaObject::invokeMethod(message, "positionToRectangle",
                                          Q_RETURN_ARG(QRectF, first), Q_ARG(int, int(start)));
                QMetaObject::invokeMethod(message, "positionToRectangle",
                                          Q_RETURN_ARG(QRectF, last),
                                          Q_ARG(int, int(start + word.size() - 1)));
                EXPECT_EQ(first.y(), last.y()) << word.toStdString();
                start += word.size() + 1;
            }
        }
        ui_->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !ui_->find("logEntryDetailMessage"); }));
        // Closing the box must give the focus back to the row it was opened from, or the Up below
        // would not move between rows.
        EXPECT_TRUE(ui_->find(open.row)->hasActiveFocus());
        ui_->pressKey(Qt::Key_Up);
    }
}

// Tab reaches the top row of another page, not the place the arrows left on the last one.
TEST_F(MainWindow, AnotherLogPageIsReachedAtItsTopRow) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    fillLog(25);
    // Row names count positions on the shown page, so a full page ends at logRow_9 and the next
    // page starts at logRow_0 again.
    ASSERT_TRUE(waitUntil([&] { return ui_->find("logRow_9"); }));
    // Gives the name of the row with the focus, or an empty string when the focus is elsewhere.
    auto focusedRow = [&]() -> QString {
        for (int n = 0; n < 10; ++n)
            if (QQuickItem* row = ui_->find("logRow_" + QString::number(n));
                row && row->hasActiveFocus())
                return row->objectName();
        return {};
    };
    // Stops at once if a row already has the focus. Should the page change leave it on row 3, the
    // last check would therefore get logRow_3 and fail.
    auto tabToTable = [&] {
        for (int tab = 0; tab < 40 && focusedRow().isEmpty(); ++tab)
            ui_->pressKey(Qt::Key_Tab);
        return focusedRow();
    };
    ASSERT_EQ(tabToTable(), "logRow_0");
    for (int down = 0; down < 3; ++down)
        ui_->pressKey(Qt::Key_Down);
    ASSERT_EQ(focusedRow(), "logRow_3");

    ui_->click("nextPage");
    ASSERT_EQ(shell_->log()->page()->pageIndex(), 1);
    EXPECT_EQ(tabToTable(), "logRow_0");
}

// The save dialog as a user meets it: Chinese, "保存", the proposed dated name in the
// documents folder (here, without one, the private home), a name typed over it.
TEST_F(MainWindow, LogExportSavesTheWholeLogUnderATypedName) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    // Zero entries just empties the log, which must disable the export.
    fillLog(0);
    ASSERT_TRUE(waitUntil([&] { return ui_->find("exportLogsButton"); }));
    EXPECT_FALSE(ui_->find("exportLogsButton")->isEnabled());
    fillLog(25);
    EXPECT_TRUE(ui_->find("exportLogsButton")->isEnabled());

    QFileDialog* dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), "导出日志");
    // The dialog falls back to the home folder here; the saved file is looked for in the same
    // place below.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
    EXPECT_TRUE(fileNameField(dialog)->text().startsWith("vantrel-log-"))
        << fileNameField(dialog)->text().toStdString();
    EXPECT_EQ(saveButton(dialog)->text(), "保存");

    typeFileName(dialog, "我的日志");
    QTest::mouseClick(saveButton(dialog), Qt::LeftButton);
    const QString path = QDir::home().filePath("我的日志.txt");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each entry ends in a newline, so splitting 25 entries gives 25 lines and one empty part
    // after the last newline, 26 in total.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 26);  // every entry, not one page; the last line ends the file
    // The export runs from newest to oldest with tabs between the fields. Entry 24 comes first
    // with level 24 % 3 = 0, "信息"; entry 23 follows as "警告"; entry 0 is last.
    EXPECT_TRUE(lines[0].endsWith("\t信息\t24")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\t警告\t23")) << lines[1].toStdString();
    EXPECT_TRUE(lines[24].endsWith("\t信息\t0")) << lines[24].toStdString();
    // Masks out read and write for the owner and the current user; what remains must be empty, so
    // group, others and execute rights would each fail the test.
    EXPECT_EQ(file.permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    auto* outcome = ui_->find("exportLogsButton")->findChild<QObject*>("exportOutcomeToolTip");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(waitUntil([&] { return outcome->property("visible").toBool(); }));
    EXPECT_EQ(outcome->property("text").toString(), "日志已导出");
}

// ".txt" is added unless the typed name already ends in a text file's suffix: a dot inside a
// name is not one. The question before replacing names the file that would be replaced.
TEST_F(MainWindow, LogExportAddsTheTextSuffixUnlessTheNameHasOne) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    fillLog(3);
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"v1.2 日志", "v1.2 日志.txt"}, {"plain", "plain.txt"},       {"notes.log", "notes.log"},
        {"REPORT.TXT", "REPORT.TXT"},   {"data.csv", "data.csv.txt"},
    };
    for (const auto& c : cases) {
        QFileDialog* dialog = openSaveDialog();
        ASSERT_NE(dialog, nullptr) << c.typed;
        typeFileName(dialog, QString::fromUtf8(c.typed));
        // Confirms with Return in the name field, where the other export tests click the button.
        QTest::keyClick(fileNameField(dialog), Qt::Key_Return);
        const QString path = QDir::home().filePath(QString::fromUtf8(c.saved));
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path); })) << c.typed;
        // The old dialog must be gone before the next round, or openSaveDialog() could find it
        // again instead of the new one.
        ASSERT_TRUE(waitUntil([&] { return !visibleTopLevel<QFileDialog>(); })) << c.typed;
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath("v1.2 日志")));

    QFileDialog* dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    // The first case above already saved "v1.2 日志.txt", so typing the name without its suffix must
    // still lead to the question.
    typeFileName(dialog, "v1.2 日志");
    QString question;
    // Queued before the click, because the click does not return while the modal question is open.
    // The timer fires inside the question's own event loop and answers it there.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        waitUntil([&] { return box = visibleTopLevel<QMessageBox>(); });
        if (!box) return;
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(saveButton(dialog), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !question.isEmpty(); })) << "no question";
    EXPECT_TRUE(question.contains("v1.2 日志.txt")) << question.toStdString();
    // Answering No leaves the save dialog open, so it is closed here by hand.
    dialog->reject();
}

// An existing file is replaced only when the user says so, in Chinese.
TEST_F(MainWindow, LogExportAsksBeforeReplacingAFile) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    fillLog(3);
    const QString path = QDir::home().filePath("earlier.txt");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("keep me");
    earlier.close();

    QFileDialog* dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    // No comes first and has to leave both the dialog and the file as they were, since the Yes
    // round types into the same dialog.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        typeFileName(dialog, "earlier.txt");
        // The question is modal: read and answered from the event loop it waits in (it is
        // gone once answered).
        QString question;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            waitUntil([&] { return box = visibleTopLevel<QMessageBox>(); });
            if (!box) return;
            question = box->text();
            box->button(answer)->click();
        });
        QTest::mouseClick(saveButton(dialog), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !question.isEmpty(); })) << "no question";
        EXPECT_TRUE(question.contains("earlier.txt")) << question.toStdString();
        EXPECT_TRUE(question.contains("替换")) << question.toStdString();
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(dialog->isVisible());
            // "keep me" is 7 bytes long, so an unchanged size shows that nothing was written.
            EXPECT_EQ(QFileInfo(path).size(), 7);
        }
    }
    // Three exported entries, each with a time and a level, take more than 7 bytes, so growth
    // shows that the new content has arrived.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 7; }));
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll().count('\n'), 3);
}

// A link planted at the chosen name is refused; the box says why and stays until dismissed,
// then the focus is back on the export button.
TEST_F(MainWindow, LogExportFailureSaysWhyAndStaysUntilDismissed) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    fillLog(3);
    // The target is never created, so the link points to nothing. If the export wrote through the
    // link, the target would come into being and the exists check below would fail.
    const QString target = QDir::home().filePath("target");
    ASSERT_TRUE(QFile::link(target, QDir::home().filePath("link.txt")));

    QFileDialog* dialog = openSaveDialog();
    ASSERT_NE(dialog, nullptr);
    typeFileName(dialog, "link.txt");
    QTest::mouseClick(saveButton(dialog), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui_->find("exportFailureReason"); }));
    EXPECT_EQ(ui_->text("exportFailureTitle"), "导出日志失败");
    EXPECT_EQ(ui_->text("exportFailureReason"), "所选位置是一个符号链接，为安全起见不会写入");
    EXPECT_FALSE(QFileInfo::exists(target));
    // The tooltip that reports a finished export must stay hidden when the export has failed.
    EXPECT_FALSE(ui_->find("exportLogsButton")
                     ->findChild<QObject*>("exportOutcomeToolTip")
                     ->property("visible")
                     .toBool());

    ui_->click("exportFailureOk");
    ASSERT_TRUE(waitUntil([&] { return !ui_->find("exportFailureReason"); }));
    EXPECT_TRUE(ui_->find("exportLogsButton")->hasActiveFocus());
}

}  // namespace
}  // namespace vantrel::app::testing
