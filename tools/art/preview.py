#!/usr/bin/python3
"""Contact sheet of pictures over a dark and a light backdrop, for looking at renders.
usage: preview.py OUT.png SCALE FILE..."""
import sys
from PIL import Image

out, scale, files = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
ims = [Image.open(f).convert("RGBA") for f in files]
ims = [im.resize((max(1, int(im.width * scale)), max(1, int(im.height * scale))), Image.LANCZOS) for im in ims]
w = sum(im.width for im in ims) + 10 * (len(ims) + 1)
h = max(im.height for im in ims) * 2 + 30
sheet = Image.new("RGBA", (w, h), (40, 40, 44, 255))
sheet.paste(Image.new("RGBA", (w, h // 2), (120, 120, 120, 255)), (0, h // 2))
x = 10
for im in ims:
    sheet.alpha_composite(im, (x, 10))
    sheet.alpha_composite(im, (x, h // 2 + 10))
    x += im.width + 10
sheet.convert("RGB").save(out)
