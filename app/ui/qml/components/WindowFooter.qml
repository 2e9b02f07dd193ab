// The footer at the bottom of every screen.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

// The rights notice and the support line, centred.
ColumnLayout {
    spacing: 2
    ScreenText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: FrameTexts.rightsNotice
        color: AppPalette.secondaryText
        font.pixelSize: 11
    }
    ScreenText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: FrameTexts.supportLine
        color: AppPalette.secondaryText
        font.pixelSize: 11
    }
}
