#!/usr/bin/env python3
"""Writes a pseudo-translation of the English catalogue: every text a third longer, between
brackets, so that a screen rendered with it shows what a longer language would clip, and where
(a lost bracket is a clipped end).

Usage: pseudo-translation.py OUT.qm [LRELEASE]"""
import math
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

CATALOGUE = Path(__file__).resolve().parent.parent / "app/ui/i18n/vantrel_en.ts"
PLACEHOLDER = re.compile(r"%\d")


def lengthened(text):
    """The text with a third of its length added before the closing bracket; the arguments
    (%1, %2) stay as they are, so the program fills them in as usual."""
    shown = len(PLACEHOLDER.sub("", text))
    return "[" + text + "~" * max(1, math.ceil(shown / 3) - 2) + "]"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    lrelease = sys.argv[2] if len(sys.argv) == 3 else "/usr/lib/qt6/bin/lrelease"
    tree = ET.parse(CATALOGUE)
    for translation in tree.getroot().iter("translation"):
        # A count's text comes in forms (one entry, many entries), each its own text.
        for text in translation.findall("numerusform") or [translation]:
            if text.text and text.text.strip():
                text.text = lengthened(text.text)
    with tempfile.TemporaryDirectory() as work:
        ts = Path(work) / "pseudo.ts"
        tree.write(ts, encoding="utf-8", xml_declaration=True)
        subprocess.run([lrelease, "-silent", str(ts), "-qm", str(out)], check=True)


if __name__ == "__main__":
    main()
