// Every screen's texts hold at the window's minimum size in each language, and in a
// pseudo-translation a third longer than English: no text runs out of the area that shows it,
// and none is cut short but those made to end in an ellipsis.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTranslator>

#include "app/ui/app_language.h"
#include "app/ui/app_main.h"
#include "support/signed_in_fixture.h"

namespace vantrel::app::testing {
namespace {

using Page = ClientController::Page;

struct LanguageCase {
    const char* name;
    Language language;
    const char* extraCatalogue;  // goes before the language's own, or null
};

const LanguageCase kLanguages[] = {
    {"Chinese", Language::Chinese, nullptr},
    {"English", Language::English, nullptr},
    {"PseudoTranslation", Language::English, VANTREL_PSEUDO_CATALOGUE},
};

// Texts made to be cut with an ellipsis when long, each shown whole elsewhere (a tooltip, the
// detail view).
bool mayEndInEllipsis(const QQuickItem* text) {
    for (const QQuickItem* item = text; item; item = item->parentItem()) {
        const QString name = item->objectName();
        if (name == "logMessageText" || name == "locationText" || name == "logTimeText")
            return true;
    }
    return false;
}

QRectF sceneRect(const QQuickItem* item, qreal left, qreal width) {
    return item->mapRectToScene(QRectF(left, 0, width, item->height()));
}

// Where the text's glyphs are drawn across, by its alignment within its own width.
QRectF drawnAcross(const QQuickItem* text) {
    const qreal drawn = text->property("contentWidth").toReal();
    const qreal spare = text->width() - drawn;
    const int alignment = text->property("effectiveHorizontalAlignment").toInt();
    const qreal left = alignment == Qt::AlignRight     ? spare
                       : alignment == Qt::AlignHCenter ? spare / 2
                                                       : 0;
    return sceneRect(text, left, drawn);
}

// The window's width, narrowed by every clipping item around the text.
std::pair<qreal, qreal> roomAcross(const QQuickItem* text, qreal windowWidth) {
    qreal left = 0;
    qreal right = windowWidth;
    for (const QQuickItem* around = text->parentItem(); around; around = around->parentItem()) {
        if (!around->clip()) continue;
        const QRectF area = sceneRect(around, 0, around->width());
        left = std::max(left, area.left());
        right = std::min(right, area.right());
    }
    return {left, right};
}

void collectTexts(QQuickItem* item, QList<QQuickItem*>& found) {
    if (!item->isVisible() || item->opacity() == 0) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collectTexts(child, found);
}

// "text: what went wrong" for each text that does not hold.
QStringList textsThatDoNotHold(UiDriver& ui) {
    QList<QQuickItem*> texts;
    collectTexts(ui.view().contentItem(), texts);
    QStringList faults;
    const qreal windowWidth = ui.view().width();
    for (const QQuickItem* text : texts) {
        const QString shown = text->property("text").toString();
        if (text->property("truncated").toBool() && !mayEndInEllipsis(text))
            faults << shown + ": cut short";
        const QRectF drawn = drawnAcross(text);
        const auto [left, right] = roomAcross(text, windowWidth);
        // Half a pixel for rounding.
        if (drawn.left() < left - 0.5 || drawn.right() > right + 0.5)
            faults << shown + QStringLiteral(": drawn across %1..%2, room %3..%4")
                                  .arg(drawn.left())
                                  .arg(drawn.right())
                                  .arg(left)
                                  .arg(right);
    }
    return faults;
}

class TranslatedLayout : public SignedInFixture,
                         public ::testing::WithParamInterface<LanguageCase> {
  protected:
    void SetUp() override {
        PreferenceFixture::SetUp();
        if (const char* file = GetParam().extraCatalogue) {
            ASSERT_TRUE(extra_.load(QString::fromUtf8(file))) << file;
        }
    }
    // After the app's start, which chose the language of the empty preferences: the case's
    // language, and the extra catalogue in front of it (the last installed is asked first).
    void speakTheCasesLanguage() {
        AppLanguage::instance().use(GetParam().language);
        if (extra_.isEmpty()) return;
        QCoreApplication::removeTranslator(&extra_);
        QCoreApplication::installTranslator(&extra_);
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&extra_);
        AppLanguage::instance().use(Language::Chinese);
    }

    void atMinimumSize() {
        ui_->view().resize(kMinimumWindowWidth, kMinimumWindowHeight);
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    // What does not hold on the screen shown, below the fold too.
    QStringList faultsOnScreen() {
        QStringList faults = textsThatDoNotHold(*ui_);
        faults.removeDuplicates();
        return faults;
    }

    QTranslator extra_;
};

TEST_P(TranslatedLayout, TheSignInScreenHoldsItsTexts) {
    ServiceEndpoints endpoints;
    endpoints.accountServiceUrl = service_.baseUrl();
    ui_ = std::make_unique<UiDriver>(endpoints, engine_.messenger());
    ASSERT_TRUE(ui_->loaded());
    speakTheCasesLanguage();
    atMinimumSize();
    ui_->type("accountField", "alice");
    ui_->type("passwordField", "not-the-password");
    ui_->click("signInButton");
    ASSERT_TRUE(waitUntil([&] { return !ui_->text("errorBannerText").isEmpty(); }));
    EXPECT_EQ(faultsOnScreen(), QStringList());
}

TEST_P(TranslatedLayout, TheMainWindowsPagesHoldTheirTexts) {
    signIn();
    if (HasFatalFailure()) return;
    speakTheCasesLanguage();
    engine_.pendingLog =
        "2026/12/15 10:42:07.531907 [Warning] core: Xray 1.8.24 started\n"
        "2026/12/15 10:42:08.104552 [Debug] core: accepted tcp:203.0.113.7:443\n";
    ASSERT_TRUE(waitUntil([&] { return shell_->log()->model()->count() >= 2; }));
    atMinimumSize();
    ui_->click("vpnButton");
    ASSERT_TRUE(waitUntil([&] { return shell_->connection()->connected(); }));
    for (const Page page : {Page::Home, Page::Log, Page::Security}) {
        ui_->click("sidebarButton_" + QString::number(int(page)));
        ASSERT_TRUE(waitUntil([&] { return shell_->selectedPage() == page; }));
        waitUntil([] { return false; }, std::chrono::milliseconds(300));  // the page's entry
        EXPECT_EQ(faultsOnScreen(), QStringList()) << "page " << int(page);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedLayout, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::app::testing
