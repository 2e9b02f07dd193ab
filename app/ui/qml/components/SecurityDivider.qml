// The hairline between the security page's rows and around the log table.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// A full-width horizontal hairline.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: AppPalette.hairline
}
