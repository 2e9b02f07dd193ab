// The tooltip the app's controls use.
import QtQuick
import QtQuick.Controls
import Vantrel.App

// A tooltip in the app's theme: the surface colour with a hairline rim, primary text. The
// toolkit's own tooltip is a fixed grey box in either theme.
ToolTip {
    id: tip
    objectName: "themedToolTip"
    delay: 400
    padding: 8
    font.pixelSize: 12
    // Long texts (a log line, an engine message) wrap instead of running off the window.
    width: Math.min(implicitWidth, 400)
    // Centred over its item by the width it really has (a long text wraps).
    x: parent ? (parent.width - width) / 2 : 0
    y: -height - 8
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: 150 }
    }
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: AppPalette.primaryText
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    background: PopupSurface {
        objectName: "themedToolTipBackground"
    }
}
