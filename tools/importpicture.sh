#!/usr/bin/env bash
# Draws docs/import.png: krita's drawing tests/drawings/figure.ora with its layer names, beside
# the files `figure --import` makes of it, each on a checkerboard at twice its size.
# Usage: tools/importpicture.sh build/figure   (needs ImageMagick)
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
convert "$work/drawing.png" -background white -fill black -pointsize 20 label:"  →  " \
    \( "${row[@]}" -gravity south +append \) -gravity center +append +repage \
    -gravity south -splice 0x30 -pointsize 14 -annotate +0+8 "its layers: $names" \
    -depth 8 docs/import.png
echo "wrote docs/import.png"
