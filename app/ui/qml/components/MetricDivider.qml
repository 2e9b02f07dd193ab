// The short vertical hairline between the home page's metric tiles.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    Layout.alignment: Qt.AlignVCenter
    implicitWidth: 1
    implicitHeight: 44
    color: AppPalette.hairline
}
