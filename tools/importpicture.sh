#!/usr/bin/env bash
# Draws docs/import.png: krita's drawing tests/drawings/figure.ora with its layer names, beside
# the files `figure --import` makes of it, each on a checkerboard at twice its size, and the
# figure they make running in the window (in a private Xvfb).
# Usage: tools/importpicture.sh build/figure   (needs ImageMagick with a font, gsfonts, Xvfb and
# xdotool)
set -euo pipefail
figure=$(realpath "$1")
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$figure" --import tests/drawings/figure.ora "$work/figure" >/dev/null
unzip -q -d "$work/ora" tests/drawings/figure.ora mergedimage.png stack.xml
names=$(grep '<layer' "$work/ora/stack.xml" | grep -o ' name="[^"]*"' | cut -d'"' -f2 |
        paste -sd, - | sed 's/,/, /g')
# Each image over a checkerboard, so that its clear pixels show as clear, at twice its size and
# with its name under it.
tile() {
    convert "$1" -scale 200% \( +clone -fill white -colorize 100 -tile pattern:checkerboard \
        -draw 'color 0,0 reset' \) +swap -compose over -composite +repage \
        -background white -fill black -pointsize 14 label:"$2" -gravity center -append \
        -bordercolor white -border 10 "$3"
}
tile "$work/ora/mergedimage.png" "krita's figure.ora" "$work/drawing.png"
row=()
for file in body arm-a head eye mouth-X mouth-D; do
    tile "$work/figure/$file.png" "$file.png" "$work/$file.png"
    row+=("$work/$file.png")
done
# The imported figure running in the window, settled after coming in from the corner: the
# window's bottom centre, where the drawing's canvas stands.
python3 - "$figure" "$work/figure" "$work/running.ppm" <<'PYTHON'
import os
import sys
import time
sys.path.insert(0, os.path.join("tests", "e2e"))
import harness as h
binary, folder, out = sys.argv[1:]
with h.Scratch("figure-importpicture-") as scratch, h.Xvfb(scratch.path) as xvfb:
    program = h.Program(binary, os.getcwd(), scratch, display=xvfb.display,
                        args=["--mute", "--resources", folder])
    try:
        program.find_window()
        time.sleep(4)  # the parts come in from the corner and settle
        image = program.screenshot(keep=False)
        program.quit_with_escape()
    finally:
        program.close()
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (image.width, image.height) + bytes(image.data))
PYTHON
convert "$work/running.ppm" -crop 280x240+500+480 +repage "$work/running.png"
tile "$work/running.png" "figure --resources DIR" "$work/running-tile.png"
convert "$work/drawing.png" -background white -fill black -pointsize 20 label:"  →  " \
    \( "${row[@]}" -gravity south +append \) label:"  →  " "$work/running-tile.png" \
    -gravity center +append +repage \
    -gravity south -splice 0x30 -pointsize 14 -annotate +0+8 "its layers: $names" \
    -depth 8 docs/import.png
echo "wrote docs/import.png"
