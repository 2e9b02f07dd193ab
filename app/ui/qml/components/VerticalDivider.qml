import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    Layout.fillHeight: true
    implicitWidth: 1
    color: AppPalette.hairline
}
