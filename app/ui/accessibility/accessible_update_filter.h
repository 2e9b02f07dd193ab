// Keeps a hidden password out of the change events that reach assistive technology: Qt's text
// input reports inserted, removed and replaced text with the real characters, also when the app
// sets the text itself (the remembered password at start).
#pragma once

namespace vantrel::app {

// Installs the filter once per process; every event passes on, those of password fields with
// their text masked.
void installAccessibleUpdateFilter();

}  // namespace vantrel::app
