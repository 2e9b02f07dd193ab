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
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: AppPalette.primaryText
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    background: Rectangle {
        objectName: "themedToolTipBackground"
        radius: 8
        color: AppPalette.surface
        border.color: AppPalette.hairline
    }
}
