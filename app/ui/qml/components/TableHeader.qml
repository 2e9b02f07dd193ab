// A column heading of the log table: small, bold, secondary text.
import QtQuick
import Vantrel.App

ScreenText {
    color: AppPalette.secondaryText
    font.pixelSize: 12
    font.bold: true
}
