#include "app/ui/home_page_presenter.h"

namespace vantrel::app {

HomePagePresenter::HomePagePresenter(QObject* parent) : QObject(parent) {
    connect(this, &HomePagePresenter::inputChanged, this, &HomePagePresenter::update);
    update();
}

void HomePagePresenter::update() {
    const HomePageTexts texts = homePageTexts(
        {connected, busy, downloadRate, uploadRate, latencyMs, static_cast<qint64>(downlinkTotal),
         static_cast<qint64>(uplinkTotal), expiryDate, daysRemaining, hasOutletLocation,
         outletLocationText, locationLoading});
    if (texts == texts_) return;
    texts_ = texts;
    emit textsChanged();
}

}  // namespace vantrel::app
