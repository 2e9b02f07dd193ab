// The log page's previous-page and next-page buttons.
import QtQuick
import Vantrel.App

// An arrow of the pagination bar.
IconButton {
    implicitWidth: 30
    implicitHeight: 30
    glyphColor: enabled ? AppPalette.secondaryText : AppPalette.muted
}
