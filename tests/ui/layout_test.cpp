// Layout rules of the screens in real use: log rows with long core lines keep their columns,
// the location pill holds its content, popups and tooltips take the theme's colours, and the
// log page still lays out at the window's minimum size. The controller is the real one after
// a real sign-in; the engine on the VPN channel and the public sites are stand-ins.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "app/client/client_controller.h"
#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "app/ui/palette.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "support/preference_fixture.h"
#include "support/signed_in_fixture.h"
#include "support/ui_driver.h"
#include "tests/support/reference_account_service.h"

namespace vantrel::app::testing {
namespace {

using Page = ClientController::Page;

// Every visible item of that name under `item`, popups included when `item` is the window's
// content item.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    if (!item->isVisible()) return;
    if (item->objectName() == name) found.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, found);
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class Layout : public SignedInFixture {
  protected:
    void SetUp() override {
        PreferenceFixture::SetUp();
        signIn();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] {
            return !shell_->connection()->busy() && !shell_->figures()->locationLoading();
        }));
    }

    QList<QQuickItem*> all(const QString& name) {
        QList<QQuickItem*> found;
        collect(ui_->view().contentItem(), name, found);
        return found;
    }
    QQuickItem* one(const QString& name) {
        const QList<QQuickItem*> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Lets the layouts settle after a change.
    void settle() {
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
    }
};

TEST_F(Layout, LogColumnsKeepTheirWidthUnderLongCoreLines) {
    // The core's own lines come in through the controller's poll of the engine.
    const QString longLine =
        "2026/12/15 10:42:13.500112 [Warning] [1938475610] app/proxyman/outbound: failed to "
        "process outbound traffic > proxy/vless/outbound: failed to find an available "
        "destination > common/retry: [dial tcp 203.0.113.7:443: i/o timeout]";
    engine_.pendingLog = "2026/12/15 10:42:07.531907 [Warning] core: Xray 1.8.24 started\n" +
                         longLine + "\n" +
                         "2026/12/15 10:42:08.104552 from 127.0.0.1:51873 accepted "
                         "tcp:203.0.113.7:443 [wg-tcp-in -> proxy]\nok\n" +
                         longLine + longLine + "\n";
    ASSERT_TRUE(waitUntil([&] { return shell_->log()->model()->count() >= 5; }));
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    ASSERT_TRUE(waitUntil([&] { return one("logTimeColumn") != nullptr; }));

    for (const int width : {590, kMinimumWindowWidth}) {
        ui_->view().resize(width, 800);
        settle();
        const QRectF timeHeader = sceneRect(one("logTimeHeader"));
        const QRectF levelHeader = sceneRect(one("logLevelHeader"));
        const QList<QQuickItem*> times = all("logTimeColumn");
        const QList<QQuickItem*> levels = all("logLevelColumn");
        const QList<QQuickItem*> messages = all("logMessageText");
        ASSERT_GE(times.size(), 6) << width;
        ASSERT_EQ(levels.size(), times.size());
        ASSERT_EQ(messages.size(), times.size());
        int cut = 0;
        for (int i = 0; i < times.size(); ++i) {
            const QRectF time = sceneRect(times[i]);
            const QRectF level = sceneRect(levels[i]);
            const QRectF message = sceneRect(messages[i]);
            EXPECT_EQ(time.left(), timeHeader.left()) << width << " row " << i;
            EXPECT_EQ(time.width(), timeHeader.width()) << width << " row " << i;
            EXPECT_EQ(level.left(), levelHeader.left()) << width << " row " << i;
            EXPECT_EQ(level.width(), levelHeader.width()) << width << " row " << i;
            EXPECT_GE(message.left(), level.right()) << width << " row " << i;
            EXPECT_LE(message.right(), sceneRect(one("logTable")).right()) << width;
            cut += messages[i]->property("truncated").toBool();
        }
        EXPECT_GE(cut, 2) << width;
        for (QQuickItem* time : all("logTimeText"))
            EXPECT_FALSE(time->property("truncated").toBool()) << width;

        // The toolbar fits in one row: the title, then the filter, the export and the clear
        // button, none over another.
        const QRectF filter = sceneRect(one("logFilter"));
        const QRectF exportButton = sceneRect(one("exportLogsButton"));
        const QRectF clear = sceneRect(one("clearLogsButton"));
        const QRectF table = sceneRect(one("logTable"));
        EXPECT_LE(clear.right(), table.right()) << width;
        EXPECT_LE(exportButton.right(), clear.left()) << width;
        EXPECT_LE(filter.right(), exportButton.left()) << width;
        EXPECT_GE(filter.left() - table.left(), 100) << width;  // the title "日志列表"
    }
}

// Connected, with the totals line, "停止服务" is drawn whole above the footer at every height
// the window may take (800 as asked for, 654 on a 1080p screen at 150 %, 384 on a 1366x768 at
// 200 %, the minimum), and the scroll bar stays shown while the figures above it do not fit.
TEST_F(Layout, TheMainButtonIsWholeAboveTheFooterAtEveryWindowHeight) {
    engine_.downlinkStep = 200 * 1024;
    engine_.uplinkStep = 10 * 1024;
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil([&] { return one("totalsLine") != nullptr; }));
    ASSERT_EQ(ui_->text("vpnButton"), "停止服务");

    for (const QSize size : {QSize(590, 800), QSize(590, 654), QSize(683, 384),
                             QSize(kMinimumWindowWidth, kMinimumWindowHeight)}) {
        ui_->view().resize(size);
        ASSERT_TRUE(waitUntil([&] { return one("mainScreen")->size() == QSizeF(size); }));
        QQuickItem* button = one("vpnButton");
        ASSERT_TRUE(button);
        EXPECT_TRUE(waitUntil([&] { return ui_->shownWhole(button); }))
            << size.width() << 'x' << size.height();
        QQuickItem* scroller = one("homeScroller");
        EXPECT_TRUE(scroller);
        if (!scroller) continue;
        // Scrolled to the top, the figures show there is more below.
        const bool more = scroller->property("contentHeight").toReal() > scroller->height() + 1;
        QQuickItem* bar = nullptr;
        for (QQuickItem* candidate : scroller->childItems())
            if (candidate->objectName() == "pageScrollBar") bar = candidate;
        ASSERT_TRUE(bar) << size.width() << 'x' << size.height();
        EXPECT_EQ(bar->property("policy").toInt() == 2 /* AlwaysOn */, more)
            << size.width() << 'x' << size.height();
        if (size.height() == kMinimumWindowHeight) {
            EXPECT_TRUE(more) << size.width();
        }
    }
}

TEST_F(Layout, LocationPillHoldsItsContent) {
    struct Case {
        const char* city;
        bool cut;
    };
    const Case cases[] = {
        {"Tokyo", false},
        {"Llanfairpwllgwyngyll-gogerychwyrndrobwll Business District and Harbour", true},
        {"Osaka", false},
    };
    for (const Case& c : cases) {
        web_.city = c.city;
        // Every start and stop looks the exit location up again.
        shell_->connection()->toggleVpn();
        ASSERT_TRUE(waitUntil([&] {
            return !shell_->connection()->busy() && !shell_->figures()->locationLoading() &&
                   shell_->figures()->outletLocationText().startsWith(c.city);
        })) << c.city;
        settle();
        QQuickItem* pill = one("locationPill");
        ASSERT_TRUE(pill);
        const QRectF rim = sceneRect(pill);
        for (const char* part : {"locationPin", "locationText", "locationSignal"}) {
            const QRectF inside = sceneRect(one(part));
            EXPECT_GE(inside.left(), rim.left() + 6) << c.city << " " << part;
            EXPECT_LE(inside.right(), rim.right() - 6) << c.city << " " << part;
            EXPECT_GE(inside.top(), rim.top()) << c.city << " " << part;
            EXPECT_LE(inside.bottom(), rim.bottom()) << c.city << " " << part;
        }
        EXPECT_EQ(one("locationText")->property("truncated").toBool(), c.cut) << c.city;
        // As wide as its content, up to the column beside the status rings.
        const QRectF column = sceneRect(pill->parentItem());
        EXPECT_GE(rim.left(), column.left()) << c.city;
        EXPECT_LE(rim.right(), column.right()) << c.city;
        if (!c.cut) {
            EXPECT_EQ(pill->width(), pill->implicitWidth()) << c.city;
        }
    }
}

TEST_F(Layout, PopupsAndTooltipsTakeTheThemesColours) {
    const QString longLine =
        "2026/12/15 10:45:01.200417 Failed to start: main: failed to load config files: "
        "[/home/user/.local/share/Vantrel/config.json] > app/proxyman/inbound: failed to listen "
        "TCP on 127.0.0.1:51821 > listen tcp 127.0.0.1:51821: bind: address already in use";
    engine_.pendingLog = longLine + "\n";
    ASSERT_TRUE(waitUntil([&] {
        const auto& entries = shell_->log()->model()->entries();
        return !entries.isEmpty() && entries.last().message == longLine;
    }));
    ui_->click("sidebarButton_" + QString::number(int(Page::Log)));
    for (const bool dark : {false, true}) {
        if (ThemeModeNotifier::instance().dark() != dark) ui_->click("themeToggle");
        ASSERT_EQ(ThemeModeNotifier::instance().dark(), dark);

        settle();
        ui_->click("logFilter");
        ASSERT_TRUE(waitUntil([&] { return one("logFilterPopupBackground") != nullptr; }));
        settle();
        EXPECT_EQ(one("logFilterPopupBackground")->property("color").value<QColor>(),
                  paletteColor(PaletteRole::Surface, dark))
            << dark;
        // Every choice is readable on it: primary text, the one in effect in the accent.
        for (int i = 0; i < 4; ++i) {
            QQuickItem* choice = one("logFilterChoice_" + QString::number(i));
            ASSERT_TRUE(choice) << i;
            const QColor text = choice->property("contentItem")
                                    .value<QQuickItem*>()
                                    ->property("color")
                                    .value<QColor>();
            EXPECT_EQ(text, i == 0 ? paletteColor(PaletteRole::Accent, dark)
                                   : paletteColor(PaletteRole::PrimaryText, dark))
                << dark << " choice " << i;
        }
        ui_->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return one("logFilterPopupBackground") == nullptr; }));

        // A click on the row shows the entry whole.
        ui_->click(one("logMessageText"));
        ASSERT_TRUE(waitUntil([&] { return one("logEntryDetailBackground") != nullptr; }));
        settle();
        EXPECT_EQ(one("logEntryDetailBackground")->property("color").value<QColor>(),
                  paletteColor(PaletteRole::Surface, dark))
            << dark;
        EXPECT_EQ(one("logEntryDetailMessage")->property("text").toString(), longLine);
        EXPECT_EQ(one("logEntryDetailMessage")->property("color").value<QColor>(),
                  paletteColor(PaletteRole::PrimaryText, dark));
        ui_->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return one("logEntryDetailBackground") == nullptr; }));

        // The theme toggle's tooltip on hover.
        QQuickItem* toggle = ui_->find("themeToggle");
        QTest::mouseMove(&ui_->view(), sceneRect(toggle).center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return one("themedToolTipBackground") != nullptr; }));
        EXPECT_EQ(one("themedToolTipBackground")->property("color").value<QColor>(),
                  paletteColor(PaletteRole::Surface, dark))
            << dark;
        QTest::mouseMove(&ui_->view(), QPoint(5, 790));
        ASSERT_TRUE(waitUntil([&] { return one("themedToolTipBackground") == nullptr; }));
    }
}

using FreshStart = PreferenceFixture;

TEST_F(FreshStart, TooltipOnAFreshDarkStartAndTheErrorBannerStayReadable) {
    store()->setValue("darkMode", true);
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = closedLoopbackUrl();
    UiDriver ui(endpoints);
    ASSERT_TRUE(ui.loaded());
    ASSERT_TRUE(ThemeModeNotifier::instance().dark());

    QQuickItem* toggle = ui.find("themeToggle");
    QTest::mouseMove(&ui.view(), sceneRect(toggle).center().toPoint());
    QList<QQuickItem*> tips;
    ASSERT_TRUE(waitUntil([&] {
        tips.clear();
        collect(ui.view().contentItem(), "themedToolTipBackground", tips);
        return !tips.isEmpty();
    }));
    EXPECT_EQ(tips.first()->property("color").value<QColor>(),
              paletteColor(PaletteRole::Surface, true));

    // A failed sign-in in the dark theme: red text on a light red box.
    ui.click("signInButton");
    ASSERT_TRUE(waitUntil([&] { return ui.find("errorBannerText") != nullptr; }));
    const QColor text = ui.find("errorBannerText")->property("color").value<QColor>();
    const QColor box = ui.find("errorBanner")->property("color").value<QColor>();
    EXPECT_EQ(text, QColor("#D32F2F"));
    EXPECT_EQ(box.alpha(), 255);
    EXPECT_GT(box.lightnessF(), 0.9);
}

}  // namespace
}  // namespace vantrel::app::testing
