// The icon element the screens use: one Material Icons glyph in a square box.
import QtQuick
import QtQuick.Layouts

// One icon of the Material Icons font, by ligature name. Decoration only. Its box is the icon's
// square: the ligature's text width is not the drawn icon's, so rows and layouts would misplace
// it.
Text {
    property string name
    text: name
    font.family: "Material Icons"
    font.pixelSize: 20
    width: font.pixelSize
    height: font.pixelSize
    // In a row that is short of room, the text beside it gives way, never the glyph.
    Layout.preferredWidth: font.pixelSize
    Layout.preferredHeight: font.pixelSize
    Layout.minimumWidth: font.pixelSize
    Layout.minimumHeight: font.pixelSize
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
