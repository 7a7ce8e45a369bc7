#!/usr/bin/env bash
# Makes the layered drawings the import's tests read (tests/drawings/), once, with real paint
# programs: ImageMagick draws the layers and writes a layered PSD, and krita, under a private X
# server, converts it to OpenRaster from its command line. A second drawing, with a layer group
# and a hidden layer (which a PSD from ImageMagick cannot hold), is given to krita as a plain
# OpenRaster file and written again by it. The folder of full-canvas PNG layers is ImageMagick's.
# Needs: tools/deps.sh drawings. Takes about two minutes (krita starts twice).
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/drawings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# figure.ora: a body, an arm on it, a head with two eyes and two mouths on one canvas of 160 x 200.
canvas=(-size 160x200 xc:none)
body=(-fill '#3060c0' -draw 'roundrectangle 40,90 119,189 12,12')
arm=(-fill '#c03030' -draw 'rectangle 120,100 139,159')
head=(-fill '#e0c040' -draw 'circle 80,55 80,15')
eyes=(-fill black -draw 'circle 65,50 65,45' -draw 'circle 95,50 95,45')
shut=(-fill black -draw 'rectangle 70,72 89,75')
open=(-fill '#600000' -draw 'ellipse 80,74 10,7 0,360')
# A PSD's first image is the flattened picture, then its layers from the lowest up.
convert \( "${canvas[@]}" "${body[@]}" "${arm[@]}" "${head[@]}" "${eyes[@]}" "${shut[@]}" \) \
    \( "${canvas[@]}" "${body[@]}" -set label body \) \
    \( "${canvas[@]}" "${arm[@]}" -set label 'arm a@body' \) \
    \( "${canvas[@]}" "${head[@]}" -set label head \) \
    \( "${canvas[@]}" "${eyes[@]}" -set label 'eye@head' \) \
    \( "${canvas[@]}" "${shut[@]}" -set label mouth-X \) \
    \( "${canvas[@]}" "${open[@]}" -set label mouth-D \) \
    -depth 8 "$work/figure.psd"

# layers/: the same layers as full-canvas PNG files, as "export layers to files" writes them; the
# leading number orders them.
rm -rf "$out/layers"
mkdir -p "$out/layers"
convert "${canvas[@]}" "${body[@]}" -depth 8 "$out/layers/1-body.png"
convert "${canvas[@]}" "${arm[@]}" -depth 8 "$out/layers/2-arm a@body.png"
convert "${canvas[@]}" "${head[@]}" -depth 8 "$out/layers/3-head.png"
convert "${canvas[@]}" "${eyes[@]}" -depth 8 "$out/layers/4-eye@head.png"
convert "${canvas[@]}" "${shut[@]}" -depth 8 "$out/layers/5-mouth-X.png"

# groups.ora: a body, a group "arm" of an upper arm and a hand turning on it, and a hidden sketch
# over all, on 120 x 160.
small=(-size 120x160 xc:none)
mkdir -p "$work/groups/data"
convert "${small[@]}" -fill '#308030' -draw 'rectangle 30,60 89,149' "$work/groups/data/body.png"
convert "${small[@]}" -fill '#c08030' -draw 'rectangle 90,60 99,99' "$work/groups/data/upper.png"
convert "${small[@]}" -fill '#804010' -draw 'circle 95,106 95,100' "$work/groups/data/hand.png"
convert "${small[@]}" -fill '#ff00ff' -draw 'line 0,0 119,159' "$work/groups/data/sketch.png"
cat >"$work/groups/stack.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<image w="120" h="160">
 <stack>
  <layer name="sketch" src="data/sketch.png" visibility="hidden"/>
  <stack name="arm">
   <layer name="hand@upper" src="data/hand.png"/>
   <layer name="upper" src="data/upper.png"/>
  </stack>
  <layer name="body" src="data/body.png"/>
 </stack>
</image>
XML
printf 'image/openraster' >"$work/groups/mimetype"
(cd "$work/groups" && rm -f ../groups.ora && zip -q -X -0 ../groups.ora mimetype &&
    zip -q -X -r ../groups.ora stack.xml data)

# krita reads each and writes it as OpenRaster; it needs a display, which Xvfb gives.
for name in figure.psd groups.ora; do
    xvfb-run -a krita --export --export-filename "$work/out-${name%.*}.ora" "$work/$name" \
        >"$work/krita.log" 2>&1 || { cat "$work/krita.log" >&2; exit 1; }
done
cp "$work/out-figure.ora" "$out/figure.ora"
cp "$work/out-groups.ora" "$out/groups.ora"
ls -l "$out" "$out/layers"
