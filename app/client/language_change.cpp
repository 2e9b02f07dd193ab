/*
 * Calls a function whenever the application object receives a LanguageChange event, through an
 * event filter owned by the receiver.
 */
#include "app/client/language_change.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace vantrel::app {
namespace {

// Qt tells the application object, not each object, of a new translator.
class LanguageChangeFilter : public QObject {
  public:
    // Being the receiver's child, the filter is deleted with it, which also ends the callbacks.
    LanguageChangeFilter(QObject* receiver, std::function<void()> retranslate)
        : QObject(receiver), retranslate_(std::move(retranslate)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees other objects' events too; without the second test one
        // change could retranslate repeatedly.
        if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
            retranslate_();
        return false;
    }

  private:
    std::function<void()> retranslate_;
};

}  // namespace

void onLanguageChange(QObject* receiver, std::function<void()> retranslate) {
    if (QCoreApplication::instance()) new LanguageChangeFilter(receiver, std::move(retranslate));
}

}  // namespace vantrel::app
