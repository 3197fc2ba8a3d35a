#!/usr/bin/env python3
"""Generates model/market/PhonicsTable.inc: for every Big5 (code page 950) character
the number of the first phonetic symbol of its common reading.

Readings come from the Unihan database of the unicode-data package
(kMandarin; where it has two values the second, the Taiwan reading, wins;
characters without kMandarin fall back to kHanyuPinyin, kXHC1983, kTGHZ2013).
The pinyin syllable's initial is turned into the number of its symbol:

  1-21  initials    b p m f d t n l g k h j q x zh ch sh r z c s
  22-24 medials     i u ü   (yi.. -> 22, wu.. -> 23, yu.. / yong -> 24)
  25-37 finals      a o e ê ai ei ao ou an en ang eng er

Usage: phonicsgen.py [--unihan DIR] [--out FILE]
"""
import argparse
import bz2
import os
import sys
import unicodedata
import zipfile

SYMBOLS = "ㄅㄆㄇㄈㄉㄊㄋㄌㄍㄎㄏㄐㄑㄒㄓㄔㄕㄖㄗㄘㄙㄧㄨㄩㄚㄛㄜㄝㄞㄟㄠㄡㄢㄣㄤㄥㄦ"
INITIALS = ["zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h",
            "j", "q", "x", "r", "z", "c", "s"]
INITIAL_CODE = {"b": 1, "p": 2, "m": 3, "f": 4, "d": 5, "t": 6, "n": 7, "l": 8, "g": 9,
                "k": 10, "h": 11, "j": 12, "q": 13, "x": 14, "zh": 15, "ch": 16, "sh": 17,
                "r": 18, "z": 19, "c": 20, "s": 21}
FINAL_CODE = [("ang", 35), ("eng", 36), ("ai", 29), ("ei", 30), ("ao", 31), ("ou", 32),
              ("an", 33), ("en", 34), ("er", 37), ("ê", 28), ("a", 25), ("o", 26), ("e", 27)]

# Examples every table must give (Big5 code -> number).
EXPECTED = {0xA374: 1, 0xA440: 22, 0xA4AD: 23, 0xA45F: 24, 0xAAFC: 25, 0xAB73: 29,
            0xBCDA: 32, 0xA8E0: 37, 0xB971: 5, 0xAEFC: 11, 0xA4A4: 15}

FIRST_LEAD, LAST_LEAD = 0x81, 0xFE
FIRST_CHAR = 0xA440        # the first Chinese character of Big5


def plain_syllable(s):
    """Pinyin without tone marks; ü kept as 'ü', ê as 'ê'."""
    out = []
    for ch in unicodedata.normalize("NFD", s.lower()):
        if unicodedata.combining(ch):
            if ch == "\u0308" and out and out[-1] == "u":
                out[-1] = "ü"
            elif ch == "\u0302" and out and out[-1] == "e":
                out[-1] = "ê"
            continue
        out.append(ch)
    return "".join(out).replace("v", "ü")


def syllable_code(syllable):
    s = plain_syllable(syllable)
    if not s:
        return 0
    if s[0] == "y":
        rest = s[1:]
        return 24 if rest.startswith(("u", "ü", "ong")) else 22
    if s[0] == "w":
        return 23
    for ini in INITIALS:
        if s.startswith(ini):
            return INITIAL_CODE[ini]
    for fin, code in FINAL_CODE:
        if s.startswith(fin):
            return code
    return 0


def open_unihan(folder, name):
    plain = os.path.join(folder, name)
    if os.path.exists(plain):
        return open(plain, encoding="utf-8")
    if os.path.exists(plain + ".bz2"):
        return bz2.open(plain + ".bz2", "rt", encoding="utf-8")
    z = os.path.join(folder, "Unihan.zip")
    if os.path.exists(z):
        import io
        return io.TextIOWrapper(zipfile.ZipFile(z).open(name), encoding="utf-8")
    sys.exit(f"phonicsgen: {name} not found in {folder}")


def first_reading(field, value):
    if field == "kMandarin":
        vals = value.split()
        return vals[-1]            # the Taiwan reading when two are given
    if field in ("kHanyuPinyin", "kXHC1983"):
        # "10019.020:tiàn" / "0636.020:tiǎn,tián": readings after the colon
        part = value.split()[0]
        return part.split(":", 1)[1].split(",")[0] if ":" in part else ""
    if field == "kTGHZ2013":
        part = value.split()[0]
        return part.split(":", 1)[1].split(",")[0] if ":" in part else ""
    return ""


def load_readings(folder):
    prio = ["kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013"]
    best = {}
    with open_unihan(folder, "Unihan_Readings.txt") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            if field not in prio:
                continue
            code = int(cp[2:], 16)
            rank = prio.index(field)
            if code in best and best[code][0] <= rank:
                continue
            r = first_reading(field, value)
            if r:
                best[code] = (rank, r)
    return {cp: r for cp, (_, r) in best.items()}


def build(folder):
    readings = load_readings(folder)
    table = bytearray(65536)
    for b1 in range(FIRST_LEAD, LAST_LEAD + 1):
        for b2 in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            try:
                ch = bytes([b1, b2]).decode("cp950")
            except UnicodeDecodeError:
                continue
            if len(ch) != 1:
                continue
            code = b1 * 256 + b2
            if ch in SYMBOLS:
                table[code] = SYMBOLS.index(ch) + 1
                continue
            if code < FIRST_CHAR:
                continue           # symbols and numerals ahead of the characters
            # Big5's two duplicate characters decode to compatibility ideographs.
            cp = ord(ch) if ord(ch) in readings else ord(unicodedata.normalize("NFKC", ch)[0])
            if cp in readings:
                table[code] = syllable_code(readings[cp])
    return table


def write_inc(table, out):
    used = [i >> 8 for i, v in enumerate(table) if v]
    first, last = min(used), max(used)
    rows = range(first, last + 1)
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("// Generated by tools/phonicsgen/phonicsgen.py from the Unihan readings.\n")
        f.write("// Do not edit: run the generator instead.\n")
        f.write(f"// Rows of lead bytes 0x{first:02X}..0x{last:02X}, 256 trail bytes each;\n")
        f.write("// every other code has no phonetic symbol.\n")
        f.write(f"static constexpr int kPhonicsFirstLead = 0x{first:02X};\n")
        f.write(f"static constexpr int kPhonicsLastLead = 0x{last:02X};\n")
        f.write("static const unsigned char kPhonicsRows[] = {\n")
        for b1 in rows:
            row = table[b1 * 256:(b1 + 1) * 256]
            for i in range(0, 256, 32):
                f.write("    " + ",".join(str(v) for v in row[i:i + 32]) + ",\n")
        f.write("};\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--unihan", default="/usr/share/unicode")
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "model", "market", "PhonicsTable.inc"))
    args = ap.parse_args()
    table = build(args.unihan)
    bad = {hex(k): (v, table[k]) for k, v in EXPECTED.items() if table[k] != v}
    if bad:
        sys.exit(f"phonicsgen: examples differ (expected, got): {bad}")
    write_inc(table, os.path.normpath(args.out))
    nz = [i for i, v in enumerate(table) if v]
    print(f"phonicsgen: {len(nz)} characters with a code, 0x{nz[0]:04X}..0x{nz[-1]:04X}")


if __name__ == "__main__":
    main()
