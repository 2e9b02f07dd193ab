// The full-height hairline between the sidebar and the right pane.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

Rectangle {
    Layout.fillHeight: true
    implicitWidth: 1
    color: AppPalette.hairline
}
