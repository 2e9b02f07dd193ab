import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A vertically scrolling column with the pages' margins.
Flickable {
    id: page
    default property alias content: column.data
    contentWidth: width
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    ColumnLayout {
        id: column
        x: 20
        width: page.width - 40
        spacing: 14
    }
}
