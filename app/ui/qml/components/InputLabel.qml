// The bold label above a sign-in field.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

ScreenText {
    Layout.fillWidth: true
    font.bold: true
    font.pixelSize: 13
    color: AppPalette.primaryText
}
