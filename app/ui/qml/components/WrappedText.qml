// A wrapped paragraph that avoids a lone last character, for the security page's texts.
import QtQuick
import Vantrel.App

// A paragraph that wraps without leaving a single character on its last line: when it would,
// the text is laid out a little narrower (the room goes to the right padding).
ScreenText {
    id: paragraph
    wrapMode: Text.Wrap
    rightPadding: width > 0
                  ? Math.max(0, width - TextFit.widthAvoidingLoneLastCharacter(text, font, width))
                  : 0
}
