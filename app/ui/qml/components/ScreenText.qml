// The readable text of the screens: a Text that screen readers hear.
import QtQuick
import Vantrel.App

// A text a user reads; plain Text is invisible to screen readers, this one is not. Empty, it
// has nothing to read and stays off the bus.
Text {
    color: AppPalette.primaryText
    font.pixelSize: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: text.length === 0
}
