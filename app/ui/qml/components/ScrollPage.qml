// The scrolling body of the home, security and log pages.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// A vertically scrolling column with the pages' margins. The control that takes the keyboard
// focus scrolls into view.
RevealingFlickable {
    id: page
    default property alias content: column.data
    contentHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        x: 20
        width: page.width - 40
        spacing: 14
    }
}
