// Re-themes one window's title bar each time Windows reports that the theme's colours changed.
#pragma once

// Qt side of the title-bar theme, for the Windows host only: keeps one window's title bar in
// step with the user's app theme. Install it on the application:
//     vantrel::host::TitleBarThemeFilter filter(&window);
//     qApp->installNativeEventFilter(&filter);

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>
#include <QWindow>

#include "host/win/title_bar_theme.h"

namespace vantrel::host {

class TitleBarThemeFilter : public QAbstractNativeEventFilter {
  public:
    // Themes the window now (it gets its native handle here if it has none yet).
    explicit TitleBarThemeFilter(QWindow* window) : window_(window) {
        ApplyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !window_) return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // Sent to every top-level window; only ours is re-themed. Never consumed.
        if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED &&
            msg->hwnd == reinterpret_cast<HWND>(window_->winId())) {
            ApplyTitleBarTheme(msg->hwnd);
        }
        return false;
    }

  private:
    QPointer<QWindow> window_;
};

}  // namespace vantrel::host
