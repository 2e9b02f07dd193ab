// Lets an object that derives texts from its state say them again when the program's language
// changes while it runs.
#pragma once

#include <QObject>
#include <functional>

namespace vantrel::app {

// Calls `retranslate` each time a translator is installed in or removed from the running
// application, for as long as `receiver` lives.
void onLanguageChange(QObject* receiver, std::function<void()> retranslate);

}  // namespace vantrel::app
