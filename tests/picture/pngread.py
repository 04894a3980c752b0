"""Reads the PNG files the programs save, for the tests that compare them.

Decodes what a saved picture is (8-bit RGB, no interlacing) and checks
everything a reader relies on: the signature, every chunk's CRC, the
header, the filters of every row and the order IHDR, IDAT..., IEND.
Anything else is reported as an error, never guessed at.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGB = 2  # colour type of 8-bit red, green, blue samples


class PngError(Exception):
    pass


def chunks(data):
    """(type, body) of every chunk, CRCs checked."""
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 8 > len(data):
            raise PngError("chunk header cut off at byte %d" % at)
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(crc) != 4:
            raise PngError("chunk %r cut off" % kind)
        if struct.unpack(">I", crc)[0] != zlib.crc32(kind + body) & 0xFFFFFFFF:
            raise PngError("chunk %r has a wrong CRC" % kind)
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height, bpp=3):
    """The rows' bytes after undoing each row's filter."""
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for y in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if len(line) != stride or kind > 4:
            raise PngError("row %d is cut off or has filter %d" % (y, kind))
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            add = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
            line[i] = (line[i] + add) & 255
        rows.append(line)
        prev = line
    if at != len(raw):
        raise PngError("%d bytes after the last row" % (len(raw) - at))
    return rows


def read_png(path):
    """(width, height, pixels) with pixels[y][x] = 0xRRGGBB."""
    with open(path, "rb") as f:
        data = f.read()
    found = list(chunks(data))
    kinds = [k for k, _ in found]
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or b"IDAT" not in kinds:
        raise PngError("chunks out of order: %r" % kinds)
    width, height, depth, colour, comp, filt, interlace = struct.unpack(">IIBBBBB", found[0][1])
    if (depth, colour, comp, filt, interlace) != (8, RGB, 0, 0, 0):
        raise PngError("not 8-bit RGB without interlacing: %r" % ((depth, colour, interlace),))
    raw = zlib.decompress(b"".join(body for kind, body in found if kind == b"IDAT"))
    rows = unfilter(raw, width, height)
    pixels = [[(r[3 * x] << 16) | (r[3 * x + 1] << 8) | r[3 * x + 2] for x in range(width)]
              for r in rows]
    return width, height, pixels
