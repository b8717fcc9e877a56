#!/usr/bin/python3
"""PNG fixtures for the toolkit's image decoder, made at build time:

  OUT/png/good/NAME.png   images in every colour type, bit depth, filter type and
                          interlacing, written by the small encoder below and by
                          ImageMagick (an independent encoder)
  OUT/png/good/NAME.rgba  the pixels ImageMagick decodes from NAME.png, straight RGBA,
                          8 bits a sample (the reference the decoder is checked against)
  OUT/png/bad/NAME.png    damaged or invalid images
  OUT/png/bad.txt         "NAME STATUS" a line: the status the decoder must give

    make_png_fixtures.py OUT
"""
import os
import struct
import subprocess
import sys
import zlib

W, H = 37, 23  # odd sizes: partial bytes at low bit depths, every interlacing pass short


def source_pixels():
    """Straight RGBA: gradients, fully transparent and fully opaque areas, half alpha."""
    px = []
    for y in range(H):
        for x in range(W):
            r = (x * 255) // (W - 1)
            g = (y * 255) // (H - 1)
            b = ((x + y) * 37) % 256
            if x < 4:
                a = 0
            elif x > W - 5:
                a = 255
            else:
                a = (x * 7 + y * 11) % 256
            px.append((r, g, b, a))
    return px


def chunk(kind, body):
    data = kind + body
    return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, v in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = prev[i] if prev is not None else 0
        ul = prev[i - bpp] if prev is not None and i >= bpp else 0
        pred = [0, left, up, (left + up) >> 1, paeth(left, up, ul)][kind]
        out.append((v - pred) & 255)
    return out


def pack_samples(samples, depth):
    if depth == 8:
        return bytearray(samples)
    if depth == 16:
        out = bytearray()
        for s in samples:
            out += struct.pack(">H", s)
        return out
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        group = samples[i:i + per]
        for j, s in enumerate(group):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return out


def encode(pixels, color_type, depth, interlace=False, filters=(0, 1, 2, 3, 4), palette=None, trns=None,
           idat_split=None, extra_before=b"", extra_after=b""):
    """pixels: rows of sample tuples already in the stored depth (palette indexes for
    type 3). Filters cycle row by row."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    bpp = max(1, channels * depth // 8)
    passes = ([(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
              if interlace else [(0, 0, 1, 1)])
    raw = bytearray()
    n = 0
    for x0, y0, dx, dy in passes:
        prev = None
        for y in range(y0, H, dy):
            samples = []
            for x in range(x0, W, dx):
                samples.extend(pixels[y][x])
            if not samples:
                continue
            row = pack_samples(samples, depth)
            raw += filter_row(filters[n % len(filters)], row, prev, bpp)
            n += 1
            prev = row
    ihdr = struct.pack(">IIBBBBB", W, H, depth, color_type, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra_before
    if palette is not None:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = zlib.compress(bytes(raw), 9)
    if idat_split:
        parts, i = [], 0
        for size in idat_split:
            parts.append(data[i:i + size])
            i += size
        parts.append(data[i:])
    else:
        parts = [data]
    for p in parts:
        out += chunk(b"IDAT", p)
    out += extra_after + chunk(b"IEND", b"")
    return out


def grid(fn):
    src = source_pixels()
    return [[fn(src[y * W + x]) for x in range(W)] for y in range(H)]


def good_images():
    """NAME -> PNG bytes written by this script's encoder."""
    imgs = {}
    rgba = grid(lambda p: p)
    rgb = grid(lambda p: p[:3])
    gray8 = grid(lambda p: ((p[0] * 3 + p[1] * 5 + p[2] * 2) // 10,))
    for f in range(5):
        imgs["rgba8_filter%d" % f] = encode(rgba, 6, 8, filters=(f,))
    imgs["rgba8_mixed"] = encode(rgba, 6, 8)
    imgs["rgba8_interlaced"] = encode(rgba, 6, 8, interlace=True)
    # (16-bit samples are c * 257: decoders round other values to 8 bits differently;
    # PngDecoderTest checks the reduction itself.)
    imgs["rgba16"] = encode(grid(lambda p: tuple(c * 257 for c in p)), 6, 16)
    imgs["rgb8"] = encode(rgb, 2, 8)
    imgs["rgb16_interlaced"] = encode(grid(lambda p: tuple(c * 257 for c in p[:3])), 2, 16, interlace=True)
    imgs["rgb8_colorkey"] = encode(rgb, 2, 8, trns=struct.pack(">HHH", *rgb[5][10]))
    imgs["gray8"] = encode(gray8, 0, 8)
    imgs["gray8_colorkey"] = encode(gray8, 0, 8, trns=struct.pack(">H", gray8[3][7][0]))
    imgs["gray16"] = encode(grid(lambda p: (p[1] * 257,)), 0, 16)
    for depth in (1, 2, 4):
        top = (1 << depth) - 1
        g = grid(lambda p, top=top: ((p[0] * top + 127) // 255,))
        imgs["gray%d" % depth] = encode(g, 0, depth)
        imgs["gray%d_interlaced" % depth] = encode(g, 0, depth, interlace=True)
    imgs["grayalpha8"] = encode(grid(lambda p: (p[1], p[3])), 4, 8)
    imgs["grayalpha16"] = encode(grid(lambda p: (p[1] * 257, p[3] * 257)), 4, 16)
    for depth in (1, 2, 4, 8):
        count = 1 << depth
        palette = [((i * 53) % 256, (i * 101) % 256, (i * 29) % 256) for i in range(count)]
        alphas = bytes((i * 67) % 256 for i in range(count // 2 + 1))  # a shorter tRNS: the rest opaque
        idx = grid(lambda p, count=count: ((p[0] + p[1] * 3 + p[3]) % count,))
        imgs["palette%d" % depth] = encode(idx, 3, depth, palette=palette, trns=alphas)
    imgs["palette8_interlaced_notrns"] = encode(
        grid(lambda p: ((p[0] ^ p[1]) % 200,)), 3, 8, interlace=True,
        palette=[(i, 255 - i, (i * 7) % 256) for i in range(200)])
    imgs["rgba8_many_idat"] = encode(rgba, 6, 8, idat_split=[1, 0, 2, 5, 100])
    imgs["rgba8_ancillary"] = encode(rgba, 6, 8, extra_before=chunk(b"tEXt", b"Comment\x00fixture"),
                                     extra_after=chunk(b"zzTs", b"private"))
    bad_crc_text = bytearray(chunk(b"tEXt", b"Comment\x00damaged"))
    bad_crc_text[-1] ^= 0xFF
    imgs["rgba8_bad_ancillary_crc"] = encode(rgba, 6, 8, extra_before=bytes(bad_crc_text))
    return imgs


def magick_images(out_dir, work):
    """Images ImageMagick encodes from the source pixels."""
    src = os.path.join(work, "source.rgba")
    with open(src, "wb") as f:
        f.write(bytes(c for p in source_pixels() for c in p))
    forms = {
        "im_png32": ["PNG32:"],
        "im_png24": ["PNG24:"],
        "im_png8": ["PNG8:"],
        "im_png48": ["-depth", "16", "PNG48:"],
        "im_png64": ["-depth", "16", "PNG64:"],
        "im_interlaced": ["-interlace", "PNG", "PNG32:"],
        "im_gray": ["-colorspace", "Gray", "-alpha", "off", "PNG:"],
        "im_grayalpha": ["-colorspace", "Gray", "PNG:"],
        "im_palette": ["-colors", "16", "-type", "PaletteAlpha", "PNG:"],
    }
    names = []
    for name, opts in forms.items():
        target = os.path.join(out_dir, name + ".png")
        prefix, args = opts[-1], opts[:-1]
        subprocess.run(["convert", "-size", "%dx%d" % (W, H), "-depth", "8", "rgba:" + src] + args
                       + ["-define", "png:exclude-chunks=date,time", prefix + target], check=True)
        names.append(name)
    return names


def bad_images():
    """NAME -> (bytes, expected status)."""
    rgba = grid(lambda p: p)
    good = encode(rgba, 6, 8)
    ihdr_at = 8
    idat_at = 8 + 25
    out = {}

    def patched(data, offset, value):
        b = bytearray(data)
        b[offset] = value
        return bytes(b)

    def with_ihdr(w=W, h=H, depth=8, ctype=6, comp=0, filt=0, inter=0):
        body = struct.pack(">IIBBBBB", w, h, depth, ctype, comp, filt, inter)
        return good[:8] + chunk(b"IHDR", body) + good[33:]

    out["not_png"] = (b"GIF89a" + b"\x00" * 40, "NotPng")
    out["signature_only"] = (good[:8], "Damaged")
    out["ihdr_crc"] = (patched(good, ihdr_at + 8 + 13 + 3, good[ihdr_at + 8 + 13 + 3] ^ 1), "Damaged")
    out["idat_crc"] = (patched(good, len(good) - 13, good[len(good) - 13] ^ 0x40), "Damaged")
    out["no_iend"] = (good[:-12], "Damaged")
    out["zero_width"] = (with_ihdr(w=0), "Damaged")
    out["depth3"] = (with_ihdr(depth=3), "Damaged")
    out["rgb_depth4"] = (with_ihdr(ctype=2, depth=4), "Damaged")
    out["color_type5"] = (with_ihdr(ctype=5), "Damaged")
    out["compression1"] = (with_ihdr(comp=1), "Damaged")
    out["interlace2"] = (with_ihdr(inter=2), "Damaged")
    out["huge"] = (with_ihdr(w=100000, h=100000), "TooLarge")
    out["wide"] = (with_ihdr(w=8193, h=1), "TooLarge")
    out["ihdr_later"] = (good[:8] + chunk(b"tEXt", b"a\x00b") + good[8:], "Damaged")
    out["unknown_critical"] = (good[:33] + chunk(b"ABCD", b"x") + good[33:], "Damaged")
    out["filter5"] = (_filter5(rgba), "Damaged")
    out["short_data"] = (_short_data(rgba), "Damaged")
    out["broken_zlib"] = (_broken_zlib(), "Damaged")
    idx = grid(lambda p: (p[0] % 16,))
    out["palette_missing"] = (_drop_chunk(encode(idx, 3, 4, palette=[(i, i, i) for i in range(16)]), b"PLTE"),
                              "Damaged")
    out["palette_index_out_of_range"] = (encode(idx, 3, 4, palette=[(i, i, i) for i in range(8)]), "Damaged")
    out["palette_too_long"] = (encode(grid(lambda p: (p[0] % 2,)), 3, 1, palette=[(i, i, i) for i in range(3)]),
                               "Damaged")
    split = encode(rgba, 6, 8, idat_split=[50])
    first_idat_end = split.index(b"IDAT") - 4 + 12 + 50
    out["idat_interrupted"] = (split[:first_idat_end] + chunk(b"tEXt", b"a\x00b") + split[first_idat_end:],
                               "Damaged")
    # An invalid optional transparency chunk is ignored, as other decoders do.
    out["trns_on_rgba"] = (encode(rgba, 6, 8, trns=b"\x00\x01"), "Ok")
    out["trns_longer_than_palette"] = (encode(idx, 3, 4, palette=[(i, i, i) for i in range(16)], trns=bytes(17)), "Ok")
    out["length_past_end"] = (good[:idat_at] + struct.pack(">I", 0x7FFFFFF0) + good[idat_at + 4:], "Damaged")
    return out


def _filter5(rgba):
    raw = bytearray()
    for y in range(H):
        raw.append(5 if y == 7 else 0)
        raw += bytes(c for p in rgba[y] for c in p)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def _short_data(rgba):
    raw = bytearray()
    for y in range(H - 1):  # one row missing
        raw.append(0)
        raw += bytes(c for p in rgba[y] for c in p)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def _broken_zlib():
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", b"\x78\x9c\xff\xff\xff\xff" + b"\x00" * 40) + chunk(b"IEND", b""))


def _drop_chunk(data, kind):
    pos, out = 8, bytearray(data[:8])
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        end = pos + 12 + length
        if data[pos + 4:pos + 8] != kind:
            out += data[pos:end]
        pos = end
    return bytes(out)


def main():
    out = os.path.join(sys.argv[1], "png")
    good_dir, bad_dir = os.path.join(out, "good"), os.path.join(out, "bad")
    os.makedirs(good_dir, exist_ok=True)
    os.makedirs(bad_dir, exist_ok=True)
    names = []
    for name, data in good_images().items():
        with open(os.path.join(good_dir, name + ".png"), "wb") as f:
            f.write(data)
        names.append(name)
    names += magick_images(good_dir, out)
    for name in names:
        png = os.path.join(good_dir, name + ".png")
        subprocess.run(["convert", png, "-depth", "8", "rgba:" + os.path.join(good_dir, name + ".rgba")],
                       check=True)
    with open(os.path.join(out, "good.txt"), "w") as f:
        f.write("".join("%s %d %d\n" % (n, W, H) for n in sorted(names)))
    with open(os.path.join(out, "bad.txt"), "w") as f:
        for name, (data, status) in sorted(bad_images().items()):
            with open(os.path.join(bad_dir, name + ".png"), "wb") as g:
                g.write(data)
            f.write("%s %s\n" % (name, status))


if __name__ == "__main__":
    main()
