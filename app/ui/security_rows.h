// The security page's four protection rows for a connected flag.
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

}  // namespace vantrel::app
