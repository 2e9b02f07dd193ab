// Our accessible objects for the items Qt Quick's own describes wrongly: password fields (their
// text and events carry the password) and button-like controls (disabled ones read as enabled).
#pragma once

namespace vantrel::app {

// Installs the factory once per process; call before the first window is shown. Qt asks it
// for the most specific class first, ahead of Qt Quick's factory, which answers only for the
// base item class.
void installAccessibleFactory();

}  // namespace vantrel::app
