"""Writes the fuzzers' seed files: small valid images and clips in the formats SDL reads, and
broken ones that stop at each step of the loaders (cut short, sizes that lie, odd fields).
The control messages' seeds are the hand-written seed*.json in message_seeds/, and the deep and
big ones written here beside them.
usage: python3 makeseeds.py  (rewrites bmp_seeds/, png_seeds/, wav_seeds/ and message_seeds/'s
deep_* and big_* beside this script)"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits, pixels, palette=b"", compression=0, header=40, masks=b""):
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    info += masks + b"\0" * (header - 40 - len(masks))
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def png(width, height, colour_type, depth, rows, palette=b"", trns=b"", interlace=0):
    def chunk(kind, data):
        check = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + check

    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    pixels = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            (chunk(b"PLTE", palette) if palette else b"") +
            (chunk(b"tRNS", trns) if trns else b"") + chunk(b"IDAT", pixels) +
            chunk(b"IEND", b""))


def png_seeds():
    yield "rgba8_2x2", png(2, 2, 6, 8, [b"\xff\0\0\xff\0\xff\0\0"] * 2)
    yield "rgba16_1x1", png(1, 1, 6, 16, [b"\xff\xff\0\0\0\0\x80\0"])
    yield "rgb8_1x2", png(1, 2, 2, 8, [b"\x10\x20\x30"] * 2)
    yield "grey16_2x1", png(2, 1, 0, 16, [b"\0\0\xff\xff"])
    yield "greyalpha8_1x1", png(1, 1, 4, 8, [b"\x80\x40"])
    palette = b"\xff\0\0" + b"\0\xff\0" + b"\0\0\xff" + b"\xff\xff\xff"
    yield "pal2_4x1_trns", png(4, 1, 3, 2, [b"\x1b"], palette=palette, trns=b"\xff\0\x80")
    yield "interlaced_3x3", png(3, 3, 6, 8, [b"\x01\x02\x03\x04" * 3] * 3, interlace=1)
    whole = png(2, 2, 6, 8, [b"\xff\0\0\xff\0\xff\0\0"] * 2)
    yield "cut_in_header", whole[:20]
    yield "cut_in_pixels", whole[:-20]
    yield "huge_size", png(9000, 9000, 6, 8, [])
    yield "no_pixels", png(4, 4, 6, 8, [])
    empty_data = struct.pack(">I", 0) + b"IDAT" + struct.pack(">I", zlib.crc32(b"IDAT"))
    yield "empty_data_chunk", whole[:33] + empty_data + whole[33:]


def wav(channels, rate, bits, data, tag=1, extra=b"", fmt_size=None, data_size=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits) + extra
    size = len(fmt) if fmt_size is None else fmt_size
    body = b"WAVE" + b"fmt " + struct.pack("<I", size) + fmt
    body += b"data" + struct.pack("<I", len(data) if data_size is None else data_size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def bmp_seeds():
    white = b"\xff\xff\xff"
    yield "rgb24_2x2", bmp(2, 2, 24, (white + b"\0\0\0" + b"\0\0") * 2)
    yield "rgb32_1x1", bmp(1, 1, 32, b"\x10\x20\x30\xff")
    yield "topdown_1x2", bmp(1, -2, 24, (white + b"\0") * 2)
    yield "pal8_3x1", bmp(3, 1, 8, b"\0\1\2\0", palette=b"\xff\xff\xff\0\0\0\0\0\x80\x80\x80\0")
    yield "pal1_8x1", bmp(8, 1, 1, b"\xaa\0\0\0", palette=b"\0\0\0\0\xff\xff\xff\0")
    yield "rle8_4x1", bmp(4, 1, 8, b"\x04\x01\x00\x01", palette=b"\0\0\0\0\xff\xff\xff\0",
                          compression=1)
    yield "bitfields16_2x1", bmp(2, 1, 16, b"\x1f\0\xe0\x07", compression=3,
                                 masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F), header=52)
    yield "v5_header_1x1", bmp(1, 1, 32, b"\1\2\3\4", header=124)
    whole = bmp(2, 2, 24, (white + b"\0\0\0" + b"\0\0") * 2)
    yield "cut_in_header", whole[:20]
    yield "cut_in_pixels", whole[:-5]
    yield "huge_size", bmp(60000, 60000, 32, b"\0" * 16)
    yield "negative_width", bmp(-4, 4, 24, b"\0" * 48)
    yield "zero_height", bmp(4, 0, 24, b"")
    yield "bad_bits", bmp(2, 2, 7, b"\0" * 8)
    yield "pixels_past_end", whole[:10] + struct.pack("<I", 0x7FFFFFF0) + whole[14:]


def wav_seeds():
    tone = b"".join(struct.pack("<h", (i * 2311) % 60000 - 30000) for i in range(200))
    yield "s16_mono", wav(1, 22050, 16, tone)
    yield "s16_stereo", wav(2, 11025, 16, tone)
    yield "u8_mono", wav(1, 8000, 8, bytes(range(256)))
    yield "u8_stereo_odd", wav(2, 8000, 8, bytes(range(255)))
    yield "s24_mono", wav(1, 44100, 24, bytes(range(255)))
    yield "s32_mono", wav(1, 48000, 32, tone)
    yield "float_mono", wav(1, 16000, 32, struct.pack("<16f", *[i / 16 for i in range(16)]), tag=3)
    yield "alaw_mono", wav(1, 8000, 8, bytes(range(100)), tag=6)
    yield "mulaw_mono", wav(1, 8000, 8, bytes(range(100)), tag=7)
    yield "s16_short", wav(1, 22050, 16, tone[:300])
    yield "s16_one_value", wav(1, 22050, 16, b"\x01\x7f")
    yield "s16_odd_bytes", wav(1, 22050, 16, tone[:301])
    yield "rate_one", wav(1, 1, 16, tone[:100])
    yield "data_size_lies", wav(1, 22050, 16, tone[:100], data_size=0x7FFFFFFF)
    yield "fmt_too_short", wav(1, 22050, 16, tone[:100], fmt_size=8)
    yield "no_channels", wav(0, 22050, 16, tone[:100])
    yield "cut_in_header", wav(1, 22050, 16, tone)[:30]
    yield "adpcm_cut", wav(1, 22050, 4, tone[:64], tag=2, extra=struct.pack("<HHH", 4, 505, 7))


def message_seeds():
    """Control messages at the edges of depth and size: nesting just inside and far past the
    depth a message may have, in each place a value goes, and values near the 64 KiB cap."""
    for depth in (4, 5, 32000):
        yield "deep_subscribe_%d.json" % depth, (
            b'{"subscribe": ' + b"[" * depth + b"]" * depth + b"}")
    yield "deep_id.json", b'{"id": ' + b'{"a": ' * 5000 + b"1" + b"}" * 5000 + b', "key": "n"}'
    yield "deep_top.json", b"[" * 30000 + b"]" * 30000
    yield "deep_unclosed.json", b'{"say": ' + b"[" * 30000
    yield "big_say.json", b'{"say": "' + b"a" * 65000 + b'"}'
    yield "big_expression.json", b'{"expression": "' + b"\u001b[31m" * 6000 + b'"}'
    yield "big_action.json", b'{"' + b"x" * 65000 + b'": 1}'
    yield "big_event.json", b'{"subscribe": ["' + b"\xff" * 16000 + b'"]}'


def main():
    for folder, seeds in (("bmp_seeds", bmp_seeds()), ("png_seeds", png_seeds()),
                          ("wav_seeds", wav_seeds()), ("message_seeds", message_seeds())):
        path = os.path.join(HERE, folder)
        os.makedirs(path, exist_ok=True)
        for name, data in seeds:
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
