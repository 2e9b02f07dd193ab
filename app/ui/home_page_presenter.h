// Binds the home page to homePageTexts: QML sets the controller's figures, reads the texts.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/ui/home_page_texts.h"

namespace vantrel::app {

// Data runs one way: QML writes the inputs, each change emits inputChanged, update() rebuilds
// texts_, and textsChanged makes the bindings read the outputs again. The setters that moc
// generates for MEMBER properties emit only when the value differs, so writing the same figure
// again costs nothing.
class HomePagePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected MEMBER connected NOTIFY inputChanged)
    Q_PROPERTY(bool busy MEMBER busy NOTIFY inputChanged)
    Q_PROPERTY(double downloadRate MEMBER downloadRate NOTIFY inputChanged)
    Q_PROPERTY(double uploadRate MEMBER uploadRate NOTIFY inputChanged)
    Q_PROPERTY(int latencyMs MEMBER latencyMs NOTIFY inputChanged)
    // Byte totals arrive from QML as JavaScript numbers (exact up to 2^53), and Qt 6.4's
    // qmllint has no 64-bit integer type to check a qint64 property against.
    Q_PROPERTY(double downlinkTotal MEMBER downlinkTotal NOTIFY inputChanged)
    Q_PROPERTY(double uplinkTotal MEMBER uplinkTotal NOTIFY inputChanged)
    Q_PROPERTY(QString expiryDate MEMBER expiryDate NOTIFY inputChanged)
    Q_PROPERTY(int daysRemaining MEMBER daysRemaining NOTIFY inputChanged)
    Q_PROPERTY(bool hasOutletLocation MEMBER hasOutletLocation NOTIFY inputChanged)
    Q_PROPERTY(QString outletLocationText MEMBER outletLocationText NOTIFY inputChanged)
    Q_PROPERTY(bool locationLoading MEMBER locationLoading NOTIFY inputChanged)

    Q_PROPERTY(QString downloadText READ downloadText NOTIFY textsChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY textsChanged)
    Q_PROPERTY(QString latencyText READ latencyText NOTIFY textsChanged)
    Q_PROPERTY(bool totalsVisible READ totalsVisible NOTIFY textsChanged)
    Q_PROPERTY(QString totalsText READ totalsText NOTIFY textsChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY textsChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY textsChanged)
    Q_PROPERTY(bool badgePositive READ badgePositive NOTIFY textsChanged)
    Q_PROPERTY(QString locationText READ locationText NOTIFY textsChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY textsChanged)
    Q_PROPERTY(QString actionGlyph READ actionGlyph NOTIFY textsChanged)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY textsChanged)

  public:
    // Computes the texts once from the defaults below, so the outputs are already filled before
    // QML sets its first input.
    explicit HomePagePresenter(QObject* parent = nullptr);

    // The getters only read the cached result, so all outputs a page reads between two updates
    // come from the same set of inputs.
    QString downloadText() const { return texts_.downloadText; }
    QString uploadText() const { return texts_.uploadText; }
    QString latencyText() const { return texts_.latencyText; }
    bool totalsVisible() const { return texts_.totalsVisible; }
    QString totalsText() const { return texts_.totalsText; }
    QString expiryText() const { return texts_.expiryText; }
    QString badgeText() const { return texts_.badgeText; }
    bool badgePositive() const { return texts_.badgePositive; }
    QString locationText() const { return texts_.locationText; }
    QString actionLabel() const { return texts_.actionLabel; }
    QString actionGlyph() const { return texts_.actionGlyph; }
    bool actionEnabled() const { return texts_.actionEnabled; }

  signals:
    // Shared by all inputs. When QML sets several in a row, update() runs after each one, so the
    // texts may pass through intermediate combinations.
    void inputChanged();
    // Shared by all outputs, so one changed text makes QML read every bound output again.
    void textsChanged();

  private:
    HomePageTexts currentTexts() const;
    // Compares with the cached texts and stays silent when they are equal, for example when a rate
    // changes by less than its text shows.
    void update();

    // Written through the property system. C++ code that assigned one of these members directly
    // would emit no inputChanged and leave the texts stale.
    bool connected = false;
    bool busy = false;
    double downloadRate = 0;
    double uploadRate = 0;
    // Starts below any real latency, so that "not set yet" differs from a measured 0.
    int latencyMs = -1;
    // Cast to qint64 when the texts are made, which drops any fraction.
    double downlinkTotal = 0;
    double uplinkTotal = 0;
    QString expiryDate;
    int daysRemaining = 0;
    bool hasOutletLocation = false;
    QString outletLocationText;
    bool locationLoading = false;
    // The last computed result, which both the getters and the comparison in update() rely on.
    HomePageTexts texts_;
};

}  // namespace vantrel::app
