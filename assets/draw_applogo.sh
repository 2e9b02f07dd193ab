#!/usr/bin/env bash
# Draws assets/applogo.png: a rounded orange tile with a white shield holding a "V" mark.
# Needs ImageMagick (convert). Run from anywhere; writes beside this script.
set -euo pipefail
out="$(dirname "$0")/applogo.png"
size=256
convert -size ${size}x${size} xc:none \
    \( -size ${size}x${size} gradient:'#FFA040-#E86A00' \) \
    \( -size ${size}x${size} xc:none -fill white -draw "roundrectangle 0,0 255,255 56,56" \) \
    -delete 0 -alpha off -compose CopyOpacity -composite \
    -fill white -stroke none \
    -draw "path 'M 128,40 L 200,68 L 200,126 C 200,170 170,202 128,220 C 86,202 56,170 56,126 L 56,68 Z'" \
    -fill '#F57C00' \
    -draw "polygon 90,92 112,92 128,150 144,92 166,92 138,178 118,178" \
    -depth 8 -define png:exclude-chunks=date,time -strip \
    "$out"
echo "wrote $out"
