// The main window after a real sign-in: page switching, the home page's texts and button per
// controller state, the security rows, and the log page's table and paging. The controller is
// the real one; the engine on the VPN channel and the public sites are stand-ins.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>
#include <QUrl>

#include "app/client/windows_client_shell_state.h"
#include "app/ui/app_root.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "support/preference_fixture.h"
#include "support/reference_account_service.h"
#include "support/signed_in_fixture.h"
#include "support/ui_driver.h"

namespace vantrel::app::testing {
namespace {

using Page = WindowsClientShellState::Page;

class MainWindow : public SignedInFixture {
  protected:
    void SetUp() override {
        PreferenceFixture::SetUp();
        signIn();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return !shell_->busy(); }));
    }

    bool selected(int page) {
        return ui_->find("sidebarButton_" + QString::number(page))->property("selected").toBool();
    }

    // Buttons between the arrows as "1 2* 3 ... 12" ("*" selected).
    QString pageBar() {
        QStringList parts;
        for (int n = 1; n <= 30; ++n) {
            QQuickItem* button = ui_->find("pageButton_" + QString::number(n));
            if (!button) continue;
            if (n > 3 && shell_->logPage()->totalPages() > 4) parts << "...";
            parts << QString::number(n) + (button->property("selected").toBool() ? "*" : "");
        }
        return parts.join(' ');
    }

    void fillLog(int count) {
        shell_->clearLogs();
        QList<WindowsLogEntry> entries;
        const QString levels[] = {"信息", "调试", "警告"};
        for (int i = 0; i < count; ++i)
            entries.append({QDateTime::currentDateTime(), levels[i % 3], QString::number(i)});
        shell_->logModel()->append(entries);
    }
};

TEST_F(MainWindow, OpensOnHomeAndTheSidebarSwitchesPages) {
    EXPECT_EQ(ui_->text("accountValue"), "Alice");
    EXPECT_TRUE(selected(int(Page::Home)));
    EXPECT_TRUE(ui_->find("sidebarButton_0")->isEnabled());
    EXPECT_EQ(ui_->find("versionText")->property("color").value<QColor>(), QColor("#5D6B82"));

    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    EXPECT_TRUE(ui_->find("logPage"));
    EXPECT_FALSE(ui_->find("homePage"));
    EXPECT_TRUE(selected(int(Page::Log)));
    EXPECT_FALSE(selected(int(Page::Home)));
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
    EXPECT_EQ(ui_->text("downloadValue"), "0 KB/s");
    EXPECT_EQ(ui_->text("latencyValue"), "-- ms");
    EXPECT_FALSE(ui_->find("totalsLine"));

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
    QQuickItem* spinner = ui_->find("busySpinner");
    EXPECT_TRUE(spinner->property("running").toBool());
    ui_->view().hide();
    EXPECT_TRUE(waitUntil([&] { return !spinner->property("running").toBool(); }));
    ui_->view().show();
    EXPECT_TRUE(waitUntil([&] { return spinner->property("running").toBool(); }));
}

TEST_F(MainWindow, ConnectedHomeAndSecurityPages) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Security)));
    EXPECT_EQ(ui_->text("securityStatus_0"), "待启用");
    EXPECT_EQ(ui_->text("securityStatus_3"), "未连接");
    ui_->click("sidebarButton_0");

    engine_.downlinkStep = 200 * 1024;
    engine_.uplinkStep = 10 * 1024;
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil([&] { return shell_->connected() && shell_->downloadRate() > 0; }));
    EXPECT_EQ(ui_->text("statusTitle"), "已连接");
    EXPECT_EQ(ui_->text("vpnButton"), "停止服务");
    EXPECT_TRUE(ui_->find("vpnButton")->isEnabled());
    EXPECT_NE(ui_->text("downloadValue"), "0 KB/s");
    EXPECT_TRUE(ui_->text("downloadValue").endsWith(" KB/s"));
    EXPECT_TRUE(ui_->find("totalsLine"));
    EXPECT_TRUE(ui_->text("totalsLine").startsWith("累计：下载 "));

    ui_->click("sidebarButton_" + QString::number(int(Page::Security)));
    EXPECT_EQ(ui_->text("securityStatus_0"), "已启用");
    EXPECT_EQ(ui_->text("securityStatus_2"), "已启用");
    EXPECT_EQ(ui_->text("securityStatus_3"), "正常");
    EXPECT_EQ(ui_->text("securityDescription_3"), "未检测到风险，您的设备当前状态良好。");
}

TEST_F(MainWindow, LogPagePagesFiltersAndClears) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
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
        fillLog(c.entries);
        shell_->logPage()->setPageIndex(c.page);
        ASSERT_TRUE(waitUntil([&] { return ui_->find("logCount"); }));
        EXPECT_EQ(pageBar(), c.bar) << c.entries << "/" << c.page;
        EXPECT_EQ(ui_->text("logCount"), QString("共 %1 条").arg(c.entries));
        EXPECT_EQ(ui_->find("previousPage")->isEnabled(), c.page > 0) << c.entries;
        EXPECT_EQ(bool(ui_->find("emptyLog")), c.entries == 0) << c.entries;
        EXPECT_EQ(ui_->find("clearLogsButton")->isEnabled(), c.entries > 0) << c.entries;
    }

    fillLog(25);
    ui_->click("pageButton_3");
    EXPECT_EQ(shell_->logPage()->pageIndex(), 2);
    EXPECT_FALSE(ui_->find("nextPage")->isEnabled());
    shell_->logPage()->setFilter("警告");  // as the drop-down does
    EXPECT_EQ(pageBar(), "1*");
    EXPECT_EQ(ui_->text("logCount"), "共 8 条");

    shell_->logPage()->setFilter("全部日志");
    ui_->click("pageButton_3");
    ui_->click("clearLogsButton");
    ASSERT_TRUE(waitUntil([&] { return ui_->find("emptyLog"); }));
    EXPECT_EQ(pageBar(), "1*");
    EXPECT_FALSE(ui_->find("clearLogsButton")->isEnabled());
}

TEST_F(MainWindow, LogExportSavesTheWholeLogToTheChosenFile) {
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    fillLog(0);
    ASSERT_TRUE(waitUntil([&] { return ui_->find("exportLogsButton"); }));
    EXPECT_FALSE(ui_->find("exportLogsButton")->isEnabled());
    fillLog(25);
    EXPECT_TRUE(ui_->find("exportLogsButton")->isEnabled());

    // The save dialog proposes a dated file in the documents folder (here, without one, the
    // private home); the user takes it.
    auto* dialog = ui_->find("exportLogsButton")->findChild<QObject*>("exportLogsDialog");
    ASSERT_NE(dialog, nullptr);
    ui_->click("exportLogsButton");
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));
    const QFileInfo chosen(dialog->property("selectedFile").toUrl().toLocalFile());
    EXPECT_EQ(chosen.absolutePath(), QDir::homePath());
    EXPECT_TRUE(chosen.fileName().startsWith("vantrel-log-")) << chosen.fileName().toStdString();
    const QString path = chosen.absoluteFilePath();
    QFile file(path);
    ASSERT_TRUE(waitUntil([&] { return file.exists(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 26);  // every entry, not one page; the last line ends the file
    EXPECT_TRUE(lines[0].endsWith("\t信息\t24")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\t警告\t23")) << lines[1].toStdString();
    EXPECT_TRUE(lines[24].endsWith("\t信息\t0")) << lines[24].toStdString();
}

}  // namespace
}  // namespace vantrel::app::testing
