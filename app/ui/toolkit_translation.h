// The toolkit's own texts (the save dialog's buttons and questions, standard message boxes) in
// the app's language, Chinese, whatever the system's.
#pragma once

namespace vantrel::app {

// Once per process; later calls do nothing. Without the translation files Qt's English stays.
void installToolkitTranslation();

}  // namespace vantrel::app
