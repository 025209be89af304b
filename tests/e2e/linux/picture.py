# SPDX-License-Identifier: MIT
"""What a window shows, pixel by pixel, whichever display server it was taken from."""

import struct
import zlib


class Picture:
    """Rows of 4-byte pixels, blue, green, red first (X's 24-bit TrueColor, and what the
    Wayland compositors hand out); grey(x, y) is the darkest of the three channels."""

    def __init__(self, width, height, rows):
        self.width, self.height, self._rows = width, height, rows

    def __eq__(self, other):
        return (self.width, self.height, self._rows) == (other.width, other.height, other._rows)

    def grey(self, x, y):
        row = self._rows[y]
        return min(row[4 * x], row[4 * x + 1], row[4 * x + 2])

    def crop(self, left, top, width, height):
        return Picture(width, height,
                       [row[4 * left:4 * (left + width)] for row in self._rows[top:top + height]])

    def bounds_lighter_than(self, grey):
        """(left, top, width, height) of everything lighter than `grey`, or None."""
        xs, ys = [], []
        for y in range(self.height):
            row = [x for x in range(self.width) if self.grey(x, y) > grey]
            if row:
                xs += (row[0], row[-1])
                ys.append(y)
        if not ys:
            return None
        return min(xs), ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1

    def save_png(self, path):
        rows = b"".join(b"\0" + bytes(value for x in range(self.width)
                                      for value in (row[4 * x + 2], row[4 * x + 1], row[4 * x]))
                        for row in self._rows)

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data)))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)  # 8-bit RGB
        with open(path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def from_bytes(data, width, height, stride):
    return Picture(width, height, [data[y * stride:y * stride + 4 * width] for y in range(height)])
