import QtQuick
import Vantrel.App

ScreenText {
    color: AppPalette.secondaryText
    font.pixelSize: 12
    font.bold: true
}
