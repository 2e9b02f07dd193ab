// The scroll area under the pages and the sign-in fields.
import QtQuick
import QtQuick.Controls

// A vertical scroll area that keeps the control with the keyboard focus in view, and whose
// scroll bar stays shown while there is more than fits, so that a reader knows there is more.
Flickable {
    id: area
    contentWidth: width
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        objectName: "pageScrollBar"
        // Not before the area has a height: a bar shown for a moment at start-up fades slowly.
        policy: area.height > 0 && area.contentHeight > area.height + 1 ? ScrollBar.AlwaysOn
                                                                         : ScrollBar.AsNeeded
        Accessible.name: qsTr("页面滚动条")
    }

    function reveal(item: Item) {
        let inside = item;
        while (inside && inside !== area.contentItem)
            inside = inside.parent;
        if (!inside)
            return;
        const margin = 8;
        const top = item.mapToItem(area.contentItem, 0, 0).y - margin;
        const bottom = top + item.height + 2 * margin;
        if (top < contentY)
            contentY = Math.max(0, top);
        else if (bottom > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom - height));
    }

    // Once the layouts have placed it.
    function revealSoon(item: Item) {
        revealTimer.item = item;
        revealTimer.restart();
    }
    Timer {
        id: revealTimer
        property Item item
        interval: 0
        onTriggered: if (revealTimer.item) area.reveal(revealTimer.item)
    }

    // Whatever gives a control the focus (a key, a press, the screen as it opens): where the
    // keys go must be in view.
    Connections {
        target: area.Window.window
        function onActiveFocusItemChanged() {
            const item = area.Window.activeFocusItem;
            if (item)
                area.revealSoon(item);
        }
    }
}
