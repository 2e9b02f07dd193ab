// Page values of the main window, in the controller's order (WindowsClientShellState::Page).
#pragma once

namespace vantrel::app {

enum class ShellPage { Home = 0, Security = 1, Log = 2 };

}  // namespace vantrel::app
