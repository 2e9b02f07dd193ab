// The hairline between the rows of the home page's account panel.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    Layout.fillWidth: true
    Layout.topMargin: 2
    Layout.bottomMargin: 2
    implicitHeight: 1
    color: AppPalette.hairline
}
