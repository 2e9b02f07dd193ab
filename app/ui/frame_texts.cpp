#include "app/ui/frame_texts.h"

#include <QQmlEngine>
#include <QVariantMap>

#include "app/client/client_controller.h"

namespace vantrel::app {

FrameTexts* FrameTexts::create(QQmlEngine*, QJSEngine*) {
    static FrameTexts texts;
    QQmlEngine::setObjectOwnership(&texts, QQmlEngine::CppOwnership);
    return &texts;
}

QVariantList FrameTexts::sidebarItems() {
    auto item = [](const char* label, const char* icon, const char* activeIcon,
                   ClientController::Page page) {
        return QVariantMap{{"label", QString::fromUtf8(label)},
                           {"icon", QString::fromUtf8(icon)},
                           {"activeIcon", QString::fromUtf8(activeIcon)},
                           {"page", static_cast<int>(page)}};
    };
    // Glyph names of SidebarGlyph: an outline when not selected, filled when selected.
    return {item("首页", "house_outline", "house", ClientController::Page::Home),
            item("日志", "document_outline", "document", ClientController::Page::Log),
            item("安全", "shield_outline", "shield", ClientController::Page::Security)};
}

QString FrameTexts::versionText() {
    return QStringLiteral("版本： 1.0.18");
}

QString FrameTexts::rightsNotice() {
    return QStringLiteral("© 2026 Vantrel. 保留所有权利。");
}

QString FrameTexts::supportLine() {
    return QStringLiteral("技术支持：support@vantrel.net");
}

}  // namespace vantrel::app
