/*
 * Supplies the window frame's texts to QML. Each read calls tr() afresh, so after a language
 * change it is enough to emit textsChanged for the bindings to fetch the new wording.
 */
#include "app/ui/frame_texts.h"

#include <QQmlEngine>
#include <QVariantMap>

#include "app/client/client_controller.h"
#include "app/client/language_change.h"

namespace vantrel::app {

FrameTexts* FrameTexts::create(QQmlEngine*, QJSEngine*) {
    static FrameTexts texts;
    // A static initialiser runs once, so the handler is registered a single time even if create()
    // is called again for another engine.
    static const bool watching = [] {
        onLanguageChange(&texts, [] { emit texts.textsChanged(); });
        return true;
    }();
    (void)watching;
    QQmlEngine::setObjectOwnership(&texts, QQmlEngine::CppOwnership);
    return &texts;
}

QVariantList FrameTexts::sidebarItems() {
    auto item = [](const char* icon, const char* activeIcon, ClientController::Page page) {
        return QVariantMap{{"icon", QString::fromUtf8(icon)},
                           {"activeIcon", QString::fromUtf8(activeIcon)},
                           {"page", static_cast<int>(page)}};
    };
    // Glyph names of SidebarGlyph: an outline when not selected, filled when selected.
    return {item("house_outline", "house", ClientController::Page::Home),
            item("document_outline", "document", ClientController::Page::Log),
            item("shield_outline", "shield", ClientController::Page::Security)};
}

QStringList FrameTexts::sidebarLabels() {
    // Must keep the order of sidebarItems(), because labels and items are matched only by their
    // position.
    return {tr("首页"), tr("日志"), tr("安全")};
}

QString FrameTexts::versionText() {
    // The number is filled in through %1, so a new version leaves the translation key unchanged.
    return tr("版本： %1").arg(QStringLiteral("1.0.18"));
}

QString FrameTexts::rightsNotice() {
    return tr("© 2026 Vantrel. 保留所有权利。");
}

QString FrameTexts::supportLine() {
    return tr("技术支持：%1").arg(QStringLiteral("support@vantrel.net"));
}

}  // namespace vantrel::app
