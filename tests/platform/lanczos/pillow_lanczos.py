"""Resizes a raw float32 image with Pillow's LANCZOS filter, channel by channel.

usage: pillow_lanczos.py SRC WIDTH HEIGHT CHANNELS DST_WIDTH DST_HEIGHT DST
SRC and DST hold packed little-endian float32 pixels, channels interleaved.
"""
import sys

import numpy as np
from PIL import Image


def main(argv):
    src, width, height, channels, dst_width, dst_height, dst = argv[1:8]
    width, height, channels = int(width), int(height), int(channels)
    size = (int(dst_width), int(dst_height))
    pixels = np.fromfile(src, dtype="<f4").reshape(height, width, channels)
    lanczos = getattr(Image, "Resampling", Image).LANCZOS
    planes = [
        np.asarray(Image.fromarray(np.ascontiguousarray(pixels[:, :, c]), mode="F").resize(size, lanczos),
                   dtype=np.float32)
        for c in range(channels)
    ]
    np.stack(planes, axis=-1).astype("<f4").tofile(dst)


if __name__ == "__main__":
    main(sys.argv)
