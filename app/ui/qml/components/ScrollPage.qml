import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel.App

// A vertically scrolling column with the pages' margins. The control that the keyboard moves
// to scrolls into view.
Flickable {
    id: page
    default property alias content: column.data
    contentWidth: width
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        Accessible.name: "页面滚动条"
    }

    function reveal(item: Item) {
        let inside = item;
        while (inside && inside !== column)
            inside = inside.parent;
        if (!inside)
            return;
        const margin = 8;
        const top = item.mapToItem(column, 0, 0).y + column.y - margin;
        const bottom = top + item.height + 2 * margin;
        if (top < contentY)
            contentY = Math.max(0, top);
        else if (bottom > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom - height));
    }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem;
            if (item && FocusVisibility.keyboard)
                page.reveal(item);
        }
    }

    ColumnLayout {
        id: column
        x: 20
        width: page.width - 40
        spacing: 14
    }
}
