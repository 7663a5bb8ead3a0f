#!/usr/bin/env bash
# Draws the images in samples/ from scratch with ImageMagick.
#   tools/make_samples.sh [DIR]
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/samples}"
mkdir -p "$out"
cd "$out"

# A dusk sky over hills, larger than the window so it scrolls.
convert -size 1600x1200 gradient:'#16204a'-'#f08a4b' \
	-fill '#fff3c4' -draw 'circle 1150,760 1150,860' \
	-fill '#2b3a2f' -draw 'polygon 0,1200 0,900 300,780 620,900 900,820 1250,960 1600,860 1600,1200' \
	-fill '#1b261e' -draw 'polygon 0,1200 0,1040 400,960 820,1080 1200,1000 1600,1100 1600,1200' \
	-quality 85 01-dusk.jpg

# Coloured tiles with a white frame, at the window's own size.
convert -size 640x480 xc:'#202020' \
	-fill '#e63946' -draw 'rectangle 40,40 300,220' \
	-fill '#f1c453' -draw 'rectangle 340,40 600,220' \
	-fill '#2a9d8f' -draw 'rectangle 40,260 300,440' \
	-fill '#457b9d' -draw 'rectangle 340,260 600,440' \
	-fill none -stroke white -strokewidth 6 -draw 'rectangle 10,10 629,469' \
	02-tiles.png

# Concentric rings in a few colours (GIF keeps a palette).
convert -size 400x400 xc:'#f4f1de' \
	-fill '#3d405b' -draw 'circle 200,200 200,20' \
	-fill '#e07a5f' -draw 'circle 200,200 200,60' \
	-fill '#81b29a' -draw 'circle 200,200 200,100' \
	-fill '#f2cc8f' -draw 'circle 200,200 200,140' \
	03-rings.gif

# Vertical stripes, small.
convert -size 320x240 xc:'#ffffff' \
	-fill '#ff595e' -draw 'rectangle 0,0 63,239' \
	-fill '#ffca3a' -draw 'rectangle 64,0 127,239' \
	-fill '#8ac926' -draw 'rectangle 128,0 191,239' \
	-fill '#1982c4' -draw 'rectangle 192,0 255,239' \
	-fill '#6a4c93' -draw 'rectangle 256,0 319,239' \
	-type TrueColor BMP3:04-stripes.bmp

# A gradient with a grid, taller than wide.
convert -size 480x720 gradient:'#0b3d2e'-'#9be15d' \
	-stroke '#ffffff80' -strokewidth 2 \
	-draw 'line 0,120 480,120' -draw 'line 0,240 480,240' -draw 'line 0,360 480,360' \
	-draw 'line 0,480 480,480' -draw 'line 0,600 480,600' \
	-draw 'line 120,0 120,720' -draw 'line 240,0 240,720' -draw 'line 360,0 360,720' \
	-depth 8 -compress lzw 05-grid.tif

# A sun over the sea, with transparency around it.
convert -size 500x500 xc:none \
	-fill '#ffb703' -draw 'circle 250,230 250,80' \
	-fill '#219ebc' -draw 'rectangle 0,300 499,499' \
	-fill '#8ecae6' -draw 'rectangle 0,340 499,352' -draw 'rectangle 0,400 499,408' \
	-quality 80 06-sun.webp
ls -l "$out"
