/*
 * Recomputes the whole set of home page texts whenever an input or the language changes, and
 * signals only if an input change altered the result.
 */
#include "app/ui/home_page_presenter.h"

#include "app/client/language_change.h"

namespace vantrel::app {

HomePagePresenter::HomePagePresenter(QObject* parent) : QObject(parent) {
    connect(this, &HomePagePresenter::inputChanged, this, &HomePagePresenter::update);
    onLanguageChange(this, [this] {
        texts_ = currentTexts();
        emit textsChanged();
    });
    update();
}

HomePageTexts HomePagePresenter::currentTexts() const {
    // Filled by position: swapping two neighbours of the same type, such as the two rates, would
    // still compile.
    return homePageTexts({connected, busy, downloadRate, uploadRate, latencyMs,
                          static_cast<qint64>(downlinkTotal), static_cast<qint64>(uplinkTotal),
                          expiryDate, daysRemaining, hasOutletLocation, outletLocationText,
                          locationLoading});
}

void HomePagePresenter::update() {
    const HomePageTexts texts = currentTexts();
    if (texts == texts_) return;
    texts_ = texts;
    emit textsChanged();
}

}  // namespace vantrel::app
