// The security page's four protection rows and its statement for a connected flag. While the
// service is off, no text claims a protection that is not there: each speaks of what connecting
// brings.
#pragma once

#include <QList>
#include <QString>

namespace vantrel::app {

struct SecurityRow {
    QString glyph;
    QString colorName;  // the row's own glyph colour, "#RRGGBB"
    QString title;
    QString description;
    QString status;
    bool active = false;
};

QList<SecurityRow> securityRows(bool connected);

struct SecurityStatement {
    QString firstLine;    // whether the connection is protected now, or once connected
    QString secondLine;   // how, the same in both states
    bool active = false;  // drawn with the green check mark; otherwise a neutral mark
};

SecurityStatement securityStatement(bool connected);

}  // namespace vantrel::app
