// A panel's title on the home page: an accent glyph and bold text.
import QtQuick
import QtQuick.Layouts
import Vantrel.App

RowLayout {
    id: title
    property string glyph
    property string text
    spacing: 8
    Glyph {
        name: title.glyph
        color: AppPalette.accent
        font.pixelSize: 20
    }
    ScreenText {
        text: title.text
        font.pixelSize: 15
        font.bold: true
    }
}
