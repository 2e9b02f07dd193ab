// The exported activity log: every entry of the log, newest first, one a line, UTF-8, written
// to a real file that is the user's alone, never through a link, with no control character
// that could drive a terminal.
#include "app/client/log_file_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/client/log_model.h"

namespace vantrel::app {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList folderEntries(const QTemporaryDir& folder) {
    return QDir(folder.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777
                                                                      : mode_t(-1);
}

LogEntry entry(int second, const QString& level, const QString& message) {
    return {QDateTime(QDate(2026, 7, 27), QTime(9, 5, second)), level, message};
}

TEST(LogFileExportTest, EveryEntryNewestFirstWithTheLogPagesTimeOneALine) {
    const QDate day(2026, 7, 27);
    const QList<LogEntry> entries{
        {QDateTime(day, QTime(9, 5, 3)), log_level::kInfo, QStringLiteral("客户端已登录")},
        {QDateTime(day, QTime(9, 5, 4)), log_level::kWarning,
         QStringLiteral("通道不可用，已断开\r\n第二行\u2028第三行")},
        {QDateTime(day, QTime(10, 0, 0)), log_level::kDebug, QStringLiteral("[Debug] tab\tinside")},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("日志 导出.txt"));
    ASSERT_EQ(writeLogFile(entries, path), FileWriteError::None);
    EXPECT_EQ(QString::fromUtf8(readFile(path)),
              QStringLiteral("2026-07-27 10:00:00\t调试\t[Debug] tab\\tinside\n"
                             "2026-07-27 09:05:04\t警告\t通道不可用，已断开\\r\\n第二行 第三行\n"
                             "2026-07-27 09:05:03\t信息\t客户端已登录\n"));
    // Nothing else is left in the folder, no temporary file either.
    EXPECT_EQ(folderEntries(folder), QStringList{"日志 导出.txt"});
}

// A core's line may carry colours, a title change or a clear-screen; written as they are, `cat`
// of the file would run them in the reader's terminal.
TEST(LogFileExportTest, ControlCharactersAreWrittenVisiblyEscaped) {
    const QList<LogEntry> entries{
        entry(3, log_level::kWarning,
              QStringLiteral("\x1b[31mred\x1b[0m \x1b]0;title\x07 %1[2J del\x7f nul%2 bs\b")
                  .arg(QChar(0x9B))
                  .arg(QChar(0)))};
    const QByteArray text = logFileText(entries);
    EXPECT_EQ(QString::fromUtf8(text),
              QStringLiteral("2026-07-27 09:05:03\t警告\t\\x1b[31mred\\x1b[0m \\x1b]0;title\\x07 "
                             "\\x9b[2J del\\x7f nul\\x00 bs\\x08\n"));
    // Only the two field tabs and the line end are control characters, in any encoding.
    const QString decoded = QString::fromUtf8(text);
    int controls = 0;
    for (const QChar c : decoded)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) ++controls;
    EXPECT_EQ(controls, 3);
}

// A line may hold a right-to-left override that turns what follows around ("exe.txt" read as
// "txt.exe"), and a core's own text may spell out "\x1b": neither may pass for something else.
TEST(LogFileExportTest, DirectionControlsAreEscapedAndABackslashIsDoubled) {
    const struct {
        QString message;
        QString written;
    } cases[] = {
        {QStringLiteral("invoice\u202Etxt.exe"), QStringLiteral("invoice\\u202etxt.exe")},
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u200Ef\u200Fg\u061Ch"),
         QStringLiteral("a\\u202ab\\u202bc\\u202cd\\u202de\\u200ef\\u200fg\\u061ch")},
        {QStringLiteral("i\u2066j\u2067k\u2068l\u2069m"),
         QStringLiteral("i\\u2066j\\u2067k\\u2068l\\u2069m")},
        {QStringLiteral("real \x1b[0m"), QStringLiteral("real \\x1b[0m")},
        {QStringLiteral("typed \\x1b[0m"), QStringLiteral("typed \\\\x1b[0m")},
        {QStringLiteral("C:\\Users\\name"), QStringLiteral("C:\\\\Users\\\\name")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(logFileText({entry(3, log_level::kInfo, c.message)})),
                  QStringLiteral("2026-07-27 09:05:03\t信息\t") + c.written + u'\n')
            << c.written.toStdString();
    }
}

// A name as long as the file system allows (255 bytes) is the user's to choose; the file
// written on the way must not need a longer one.
TEST(LogFileExportTest, ANameOfTheLongestValidLengthIsWritten) {
    QTemporaryDir folder;
    for (const int bytes : {250, 255}) {
        const QString name = QString(bytes - 4, u'n') + QStringLiteral(".txt");
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        const QString path = folder.filePath(name);
        EXPECT_EQ(writeLogFile({entry(3, log_level::kInfo, "x")}, path), FileWriteError::None)
            << bytes;
        EXPECT_EQ(readFile(path), "2026-07-27 09:05:03\t信息\tx\n") << bytes;
        QFile::remove(path);
    }
    EXPECT_EQ(folderEntries(folder), QStringList());
    // One byte more is not a name the system takes.
    EXPECT_EQ(writeLogFile({}, folder.filePath(QString(256, u'n'))), FileWriteError::NameTooLong);
}

TEST(LogFileExportTest, AFullLogIsWrittenWholeNotOnePage) {
    LogModel log;
    QList<LogEntry> entries;
    for (int i = 0; i < LogModel::kMaxEntries + 5; ++i)
        entries.append({QDateTime(QDate(2026, 1, 1), QTime(0, 0).addSecs(i)), log_level::kInfo,
                        QString::number(i)});
    log.append(entries);
    const QList<QByteArray> lines = logFileText(log.entries()).split('\n');
    ASSERT_EQ(lines.size(), LogModel::kMaxEntries + 1);  // the last line ends the file
    EXPECT_EQ(lines.front(), "2026-01-01 00:05:04\t信息\t304");
    EXPECT_EQ(lines[LogModel::kMaxEntries - 1], "2026-01-01 00:00:05\t信息\t5");
    EXPECT_EQ(lines.back(), "");
}

// The log holds account names and addresses: a new file and a replaced one are the owner's
// alone, whatever the umask or the earlier file's mode.
TEST(LogFileExportTest, TheFileIsReadableByItsOwnerOnly) {
    QTemporaryDir folder;
    const QString fresh = folder.filePath(QStringLiteral("new.txt"));
    const QString earlier = folder.filePath(QStringLiteral("earlier.txt"));
    QFile existing(earlier);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0644), 0);

    const mode_t umaskBefore = ::umask(0);
    const FileWriteError freshWritten = writeLogFile({entry(3, log_level::kInfo, "x")}, fresh);
    const FileWriteError earlierWritten = writeLogFile({entry(3, log_level::kInfo, "y")}, earlier);
    ::umask(umaskBefore);
    ASSERT_EQ(freshWritten, FileWriteError::None);
    ASSERT_EQ(earlierWritten, FileWriteError::None);
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
    EXPECT_EQ(modeOf(earlier), mode_t(0600));
    EXPECT_EQ(readFile(earlier), "2026-07-27 09:05:03\t信息\ty\n");
}

TEST(LogFileExportTest, AnotherWriteReplacesTheFileAndAnUnwritablePlaceFailsWithItsReason) {
    QTemporaryDir folder;
    const QList<LogEntry> entries{entry(3, log_level::kInfo, QStringLiteral("x"))};
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    ASSERT_EQ(writeLogFile(entries, path), FileWriteError::None);
    ASSERT_EQ(writeLogFile({}, path), FileWriteError::None);
    EXPECT_EQ(readFile(path), "");

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder")));
    const struct {
        const char* name;
        FileWriteError error;
        const char* text;
    } cases[] = {
        {"missing/log.txt", FileWriteError::NoFolder, "文件夹不存在"},
        {"a folder", FileWriteError::IsFolder, "所选位置是一个文件夹"},
        {"log.txt/inside.txt", FileWriteError::NoFolder, "文件夹不存在"},
    };
    for (const auto& place : cases) {
        SCOPED_TRACE(place.name);
        const FileWriteError error = writeLogFile(entries, folder.filePath(place.name));
        EXPECT_EQ(error, place.error);
        EXPECT_EQ(fileWriteErrorText(error), QString::fromUtf8(place.text));
    }
    EXPECT_EQ(folderEntries(folder), (QStringList{"a folder", "log.txt"}));
}

// Another local user's link in a shared folder must not get its target replaced, dangling or
// not; the link itself stays too.
TEST(LogFileExportTest, ASymbolicLinkAtThePathIsRefusedNeverFollowed) {
    QTemporaryDir folder;
    const QString victim = folder.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString link = folder.filePath(QStringLiteral("log.txt"));
    const QString dangling = folder.filePath(QStringLiteral("dangling.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("made-by-a-link")), dangling));

    for (const QString& path : {link, dangling}) {
        SCOPED_TRACE(path.toStdString());
        const FileWriteError error = writeLogFile({entry(3, log_level::kInfo, "secret")}, path);
        EXPECT_EQ(error, FileWriteError::SymbolicLink);
        EXPECT_EQ(fileWriteErrorText(error),
                  QStringLiteral("所选位置是一个符号链接，为安全起见不会写入"));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
    }
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_EQ(folderEntries(folder), (QStringList{"dangling.txt", "log.txt", "victim"}));
}

// A folder the user may not write to. Root may write anywhere, so as root the write is tried
// by a child that has become an ordinary user.
TEST(LogFileExportTest, AReadOnlyFolderFailsWithNoWritePermission) {
    QTemporaryDir folder;
    const QString readOnly = folder.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("read-only")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString path = readOnly + QStringLiteral("/log.txt");
    const QByteArray text = logFileText({entry(3, log_level::kInfo, "x")});

    FileWriteError error = FileWriteError::Other;
    if (::geteuid() != 0) {
        error = writeLogFile({entry(3, log_level::kInfo, "x")}, path);
    } else {
        const std::string target = QFile::encodeName(path).toStdString();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody))
                ::_exit(100);
            ::_exit(int(
                writePrivateFile(target, std::string_view(text.constData(), size_t(text.size())))));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "could not become an ordinary user";
        error = FileWriteError(WEXITSTATUS(status));
    }
    EXPECT_EQ(error, FileWriteError::NoPermission);
    EXPECT_EQ(fileWriteErrorText(error), QStringLiteral("没有写入权限"));
    EXPECT_TRUE(QDir(readOnly).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

}  // namespace
}  // namespace vantrel::app
