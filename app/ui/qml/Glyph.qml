import QtQuick

// One icon of the Material Icons font, by ligature name. Decoration only.
Text {
    property string name
    text: name
    font.family: "Material Icons"
    font.pixelSize: 20
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
