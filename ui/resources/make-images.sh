#!/bin/sh
# Renders the Info window's picture and the program icon's PNG sizes from
# their SVG sources in this folder. The outputs are committed, so only a
# change to an SVG needs this run; it needs rsvg-convert (Debian package
# librsvg2-bin: ImageMagick's own SVG reader strokes arcs as closed shapes)
# and ImageMagick's convert for the JPEG.
set -eu
cd "$(dirname "$0")"

rsvg-convert info-picture.svg -o info-picture.tmp.png
convert info-picture.tmp.png -background white -flatten -strip -quality 90 info-picture.jpg
rm -f info-picture.tmp.png

mkdir -p icons
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" kvlorb4-cw.svg -o "icons/kvlorb4-cw-$size.png"
done
