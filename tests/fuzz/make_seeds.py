#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets (corpus/<target>/seed-*) from
the test fixtures and a few hand-made records. Inputs that once found a
fault are kept beside them as regress-* and are not touched here. Run it
again after a fixture changes."""
import pathlib
import re

HERE = pathlib.Path(__file__).parent
ROOT = HERE.parent
CORPUS = HERE / "corpus"
STX, ETX = "\x02", "\x03"


def cp950(text):
    return text.encode("cp950")


def lines(path):
    return [l for l in path.read_bytes().replace(b"\r", b"").split(b"\n") if l]


def named_records(path):
    """name<TAB>record lines of the report fixtures, '#' comments left out."""
    out = {}
    for l in lines(path):
        if l.startswith(b"#") or b"\t" not in l:
            continue
        name, rec = l.split(b"\t", 1)
        out[name.decode()] = rec
    return out


def write(target, name, records):
    folder = seed_folder(target)
    data = b"\n".join(r if isinstance(r, bytes) else cp950(r) for r in records) + b"\n"
    (folder / ("seed-" + name)).write_bytes(data)


_renewed = set()


def seed_folder(target):
    """The target's corpus folder, its old seeds gone the first time this run
    writes there. Targets whose seeds are kept by hand stay untouched."""
    folder = CORPUS / target
    if target not in _renewed:
        _renewed.add(target)
        folder.mkdir(parents=True, exist_ok=True)
        for f in folder.glob("seed-*"):
            f.unlink()
    return folder


def place(length, fields):
    buf = [" "] * length
    for pos, text in fields.items():
        for i, ch in enumerate(text):
            if pos - 1 + i < length:
                buf[pos - 1 + i] = ch
    return "".join(buf)


# ---- gateway header ------------------------------------------------------------

def header(ap="QK", req="00000001", branch="9A9", acc="0012345", pw="secret", tx="519", ret="000000",
           body="00120"):
    return ap + req.ljust(8) + branch + acc.ljust(15) + pw.ljust(20) + tx + ret + body


def seeds_header():
    write("header", "plain", [header()])
    write("header", "frame-with-body", [header() + "<ret retcode='0000'/>"])
    write("header", "fields", [header(body="     "), header(body="abcde"), header(req="1", acc="", pw=""),
                               header(ret="999999", body="99999")])
    write("header", "short", ["QK0000", header()[:61]])
    # Two-byte characters: the text is shorter than its bytes.
    write("header", "wide-characters", [header(acc="王小明").ljust(62) + "xx"])


# ---- gateway XML ------------------------------------------------------------------

def seeds_xml():
    for f in sorted((ROOT / "common/data/xml").glob("*")):
        write("wenloxml", "fixture-" + f.stem, [f.read_bytes()])
    write("wenloxml", "replies", [
        STX + "<req gate_func='519' request_no='1'/><ret retcode='0000' retmsg='成功'><a x='1'><b y='2'/></a></ret>" + ETX,
        "<?xml version='1.0' encoding='ms950'?><root><ret retcode='0001'/></root>",
        "<ret retcode=\"0000\"><item/><item/>text</ret>",
        "<ret",
        "",
        "<ack ordno='A0001' errcode='000000'/>",
    ])
    write("wenloxml", "frames", [
        STX + "<ack ordno='B0001' />" + ETX,
        STX + "<ack ordno='B0001' " + ETX,
        "ordno=' tsale='1' ibtsale='2' retcode=",
    ])


# ---- settings file ----------------------------------------------------------------

def seeds_ini():
    for f in sorted((ROOT / "common/data/ini").glob("*")):
        write("wenloini", "fixture-" + f.stem, [f.read_bytes().rstrip(b"\n")])
    write("wenloini", "values", [
        "[Values]",
        "Int=42", "Hex=$FFFFFFFF", "Neg=-2147483648", "Big=2147483648", "X=0x1F",
        "Float=1.5E3", "Bool=true", "Time=2024/03/05 09:30:01", "Date=2024/02/29", "Clock=23:59:59.999",
        "Font=Tahoma,8,clRed,1,0,1,0", "Font2=細明體,12,$00FF00FF,0,1,0,1", "Color=clWindowText",
        "[values]", "int = 7", "[]", "[Empty]", "==", "=value", "key=",
    ])


# ---- quote records ----------------------------------------------------------------

def bcd(value, width):
    digits = str(value).rjust(width * 2, "0")
    return bytes(int(digits[i:i + 2], 16) for i in range(0, len(digits), 2))


def compressed(stk, mode, ticks, trade=True, tail=b""):
    r = bytes([0x01, mode, (0x80 if trade else 0) | 0x11, 0x07]) + bcd(1234, 4)
    r += stk.encode("latin1").ljust(6)[:6] + bytes([ticks & 0xFF])
    return r + tail


def seeds_quotes():
    write("quoterecords", "listed", [
        compressed("2330", 0x20, 3), compressed("2330", 0x10, -2), compressed("2330", 0x30, 5),
        compressed("0050", 0x20, -128), compressed("030012", 0x20, 127), compressed("B12345", 0x20, 1),
        compressed("2317", 0x20, 0, trade=False), compressed("2317", 0x2A, 1),
    ])
    own = bcd(5000, 4) + bcd(5500, 4) + bcd(4500, 4) + b"24"
    write("quoterecords", "own-stock", [
        compressed("9999", 0x20, 10, tail=own), compressed("9999", 0x10, -120, tail=own),
        compressed("91000X", 0x30, 90, tail=bcd(99999999, 4) + bcd(99999999, 4) + bcd(1, 4) + b"00"),
    ])
    write("quoterecords", "bcd", [bytes([0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9A]), b"\x99" * 12])


# ---- stock reports ----------------------------------------------------------------

def journal_frames():
    text = (ROOT / "model/data/stk_reports/day1.jnl").read_text("utf-8")
    return [m.group(1) for m in re.finditer(STX + "(.*?)" + ETX, text)]


def r9800(**kw):
    f = {1: "9A9", 16: "0012345", 44: "20240305", 52: "090001", 58: "ZZ", 60: "00000001", 78: "2",
         79: "A0001", 99: "2330", 105: "1", 106: "B", 107: "0", 109: "0051250", 116: "0005", 129: "00000",
         134: "O", 135: "0000", 139: "0000"}
    length = kw.pop("length", 142)
    for k, v in kw.items():
        f[int(k[1:])] = v
    return place(length, f)


def seeds_stk():
    frames = journal_frames()
    fixed = [f for f in frames if not f.startswith("<")]
    xml = [f for f in frames if f.startswith("<")]
    write("stk9800", "fixture-day1", fixed)
    write("stk9800", "records", [
        r9800(), r9800(), r9800(p129="00123", p60="00000002"), r9800(p129="00123", p60="00000002"),
        r9800(p107="7", p79="A0002"), r9800(p107="A", p105="4", p79="A0003"),
        r9800(p99="03001P", p79="A0004"), r9800(p99="abc", p79="A0005"), r9800(p16="0054321", p79="A0006"),
        r9800(p1="9A8", p79="A0001"), r9800(p1="XXX", p79="A0007"),
    ])
    write("stk9800", "broken", [
        r9800(length=141), r9800(p105="5"), r9800(p107="B"), r9800(p107="8"), r9800(p116="00x5"),
        r9800(p109="abcdefg", p79="A0010"), r9800(p52="256199", p79="A0011"),
    ])
    write("stk9800", "edition98", ["!8", r9800(p129="00000000"), r9800(p129="00000123", p60="00000003")])
    write("stk9500", "fixture-day1", xml)
    ack = ("<ack branch_id='9A9' cust_id='0012345' ordno='{ordno}' errcode='{err}' apcode='{ap}' errmsg='{msg}' "
           "org_request_no='{seq}' stock_no='{stk}' trade='{trade}' buysell='B' org_qty='{qty}' od_price='{price}' "
           "org_sys_code='ZW' ret_time='093000' />")

    def a(ordno="B0001", err="000000", ap="1", msg="", seq="00000005", stk="1101", trade="3", qty="2",
          price="40.5"):
        return ack.format(ordno=ordno, err=err, ap=ap, msg=msg, seq=seq, stk=stk, trade=trade, qty=qty,
                          price=price)

    write("stk9500", "acks", [
        a(), a(), a(err="00123", msg="餘額不足"), a(err="00123", msg="餘額不足"), a(ap="9", ordno="B0002"),
        a(trade="B", ordno="B0003"), a(trade="8", ordno="B0004"), a(qty="x", ordno="B0005"),
        a(price="99999999999999999999", ordno="B0006"), a(stk="abc", ordno="B0007"), a(ordno="b0001"),
    ])


# ---- derivative reports -------------------------------------------------------------

def seeds_deriv():
    data = ROOT / "model/data/xreq"
    for target, name in (("xodr9900", "9900.txt"), ("modr9902", "9902.txt"), ("exxodr9000", "9000.txt")):
        recs = named_records(data / name)
        if target == "exxodr9000":   # the fixture is UTF-8; the wire carries the code page
            recs = {k: cp950(v.decode("utf-8")) for k, v in recs.items()}
        write(target, "fixture-all", list(recs.values()))
        for key, rec in recs.items():
            write(target, "fixture-" + key, [rec])
    recs = named_records(data / "9900.txt")
    write("xodr9900", "night-session", ["!1N", recs["fut_ok"], recs["fut_rejected"], recs["fut_rejected"]])
    write("xodr9900", "demo", ["!0D", recs["fut_ok_189"], recs["spread_ok"], recs["spread_ok"]])


# ---- base files -------------------------------------------------------------------

def seeds_base():
    deriv = ROOT / "model/data/deriv"
    write("p09", "fixture", lines(deriv / "P09.txt"))
    p08f, p08o = lines(deriv / "P08F.txt"), lines(deriv / "P08O.txt")
    write("p08", "fixture-futures", p08f)
    write("p08", "fixture-options", p08o)
    write("p08", "fixture-reload", p08f + p08o + p08f[:2] + p08o[:2])
    write("mhstb", "fixture", lines(ROOT / "model/data/foreign/MHSTB.txt"))


# ---- reference-file replies ----------------------------------------------------------

def seeds_reffiles():
    """A mode byte (the file; bit 7 a refusal), then the reply body."""
    data = ROOT / "gateway/data/reffiles"
    folder = seed_folder("reffiles")

    def put(name, mode, body):
        (folder / ("seed-" + name)).write_bytes(bytes([mode]) + body)

    def file_body(name, head=b"202612141000\n", trailing=b"\n"):
        return head + b"\n".join(lines(data / name)) + trailing

    files = ["T30T.txt", "T30O.txt", "T40.txt", "T40.txt", "T32.txt", "EStk.txt", "SADNPER.txt", "T45.txt",
             "ERRCODE.txt", "P09F.txt", "P09O.txt", "P08F.txt", "P08O.txt", "RAHSTB.txt", "MHSTB.txt", "RAHRPC.txt"]
    for mode, name in enumerate(files):
        if mode == 0:
            put("t30-tse", mode, file_body(name, trailing=b""))
        elif mode == 1:
            put("t30-otc", mode, file_body(name, head=b"20261214100\n"))
        else:
            put(name.lower().replace(".txt", "") + "-%d" % mode, mode, file_body(name))
    put("005", 16, b"0000" + b"\n".join(lines(data / "SASTCT.txt")))
    put("006", 17, b"0000" + b"\n".join(lines(data / "006.txt")))
    put("p08f-refused", 11 | 0x80, cp950("檔案不存在"))
    put("empty-p09", 9, b"")


# ---- feed messages and request frames --------------------------------------------

def seeds_feed():
    """A mode byte (bit 0: the bytes are compressed content, wrapped by the
    target), then the received message or request frame."""
    import struct
    import zlib
    folder = seed_folder("feed_codec")

    def wire(text):
        return text.replace("^", "\x01").encode("latin-1")

    def put(name, mode, body):
        (folder / ("seed-" + name)).write_bytes(bytes([mode]) + body)

    def stored_zlib(content, size):
        """A zlib stream of exactly size bytes: empty stored blocks, then the
        content in one final stored block."""
        fixed = 2 + 5 + len(content) + 4
        assert size >= fixed and (size - fixed) % 5 == 0
        out = b"\x78\x01" + b"\x00\x00\x00\xff\xff" * ((size - fixed) // 5)
        out += b"\x01" + struct.pack("<HH", len(content), len(content) ^ 0xFFFF) + content
        return out + struct.pack(">I", zlib.adler32(content))

    first, second = wire("35=1^55=AB^"), wire("55=23300^")
    block = b"5=2,11,9," + first + second
    put("worked-example", 0, wire("8=PLAV1.0^9=28^12=1^35=0x03^36=0x01^55=ABC^10=161^"))
    put("frame-empty-body", 0, wire("8=PLAV1.0^9=0^10=0^"))
    put("frame-high-bytes", 0, wire("8=PLAV1.0^9=7^55=") + b"\xe4\xb8\xad" + wire("^10=-15^"))
    put("plain", 0, wire("8=PLAV1.0^35=1^6=120,Z^7=xyz^"))
    put("compressed-120", 0, wire("6=120,Z^7=") + stored_zlib(block, 120) + wire("^"))
    packed = zlib.compress(first)
    put("compressed-single", 0, wire("6=%d,Z^35=1^7=" % len(packed)) + packed + wire("^"))
    put("raw-hello", 0, wire("6=5,N^") + b"HELLO")
    put("neither", 0, wire("35=1^55=AB^"))
    put("block", 1, block)
    put("block-long-message", 1, b"5=3,5,1201,4," + b"HELLO" + b"b" * 1201 + b"BYE!")
    put("block-bad-lengths", 1, b"5=2,11,10," + first + second)
    put("block-empty-lengths", 1, b"5=5400," + b"," * 5400)
    put("block-empty-message", 1, b"5=3,11,0,9," + first + second)
    # A count far past what the block's bytes can hold.
    put("block-too-many", 1, b"5=5400,11,9," + first + second)
    # Values no price can be read from, and a negative one.
    odd = [wire("35=1^55=TXF1^125=%s^" % v) for v in ("nan", "1e400", "-5", "abc", "9" * 40)]
    put("block-unreadable-values", 1,
        b"5=%d," % len(odd) + b"".join(b"%d," % len(m) for m in odd) + b"".join(odd))
    put("single", 1, first)


def seeds_loadfile_net():
    """A byte giving the size of the reads less one, then what the peer sends."""
    folder = seed_folder("loadfile_net")
    stx, etx = b"\x02", b"\x03"

    def put(name, read, body):
        (folder / ("seed-" + name)).write_bytes(bytes([read]) + body)

    def file_header(acc=b""):
        return b"QK99999999000" + acc.ljust(15) + b" " * 20 + b"119000000" + b"00010"

    reply = stx + file_header() + b"0000000000000E001 first\r\nE002 second" + etx + b"\n"
    put("hello-then-reply", 0, stx + b"hello" + etx + b"\n" + reply)
    put("hello-lf-apart", 5, stx + b"hello" + etx + b"\n" + reply)
    put("big5-account", 7, stx + file_header(b"\xa4\xa4") + b"0000000000000E001" + etx + b"\n")
    put("garbage-before-frame", 3, b"\xa4\xa4\xa4 junk " + reply)
    put("short-frame", 0, stx + b"QK9999" + etx + b"\n")
    put("zip-file-huge", 9, b"FILE 100000000000".ljust(50, b"\0") + b"PK")
    put("zip-file", 16, b"FILE 2".ljust(50, b"\0") + b"PK")
    put("zip-empty", 49, b"EMPTY".ljust(50, b" "))
    put("long-line", 63, stx + b"A" * 600 + etx)
    put("long-line-with-cr", 10, stx + b"A" * 511 + b"\r\n" + b"B" * 511 + b"\r\n" + etx)
    put("endless", 255, stx + b"0123456789\n" * 500)


# ---- quote cache ------------------------------------------------------------------

def seeds_quote_cache():
    """Feed messages (tag=value fields ended by 0x01), one a line."""
    def msg(short):
        return short.replace(";", "\x01").encode() + b"\x01"

    write("quote_cache", "quotes", [
        msg("8=PLAV1.0;9=60;35=1;36=1;55=TXF1;143=90001;125=100;101=99;102=101;404=1000;10=12"),
        msg("35=1;36=1;55=TXF1;143=90002;125=105;404=1250"), msg("35=1;36=1;55=TXF1;125=0;404=900"),
        msg("35=0x02;36=2;55=2330;125=600;130=610;131=590"), msg("35=4;36=FF;50=X;125=1"), msg("35=1;36=1;55=NEW")])
    write("quote_cache", "status", [
        msg("35=1;36=1;55=TXF1;125=1"), msg("35=5;36=1;52=0;51=20261214"), msg("35=5;36=1;52=1;51=20261214"),
        msg("35=1;36=11;55=TXF1;125=1"), msg("35=1;36=11;55=MTX1;125=1"), msg("35=C;36=11;50=TX;52=-1"),
        msg("35=5;36=11;50=TX;52=0"), msg("35=5;36=11;50=TX;52=2")])
    write("quote_cache", "lists", [
        msg("35=8;36=1;34=1;59=TXF1|MXF1|"), msg("35=8;36=1;34=2;59=TXO1||TE1"), msg("35=8;36=5;34=-1;59=A"),
        msg("35=F;36=11;50=TX;34=1;59=TXF1|TXO1"), msg("35=F;36=11;50=TX;34=2;59=MTX1"), msg("35=F;36=11;50=TX;34=1")])
    write("quote_cache", "ticks", [
        msg("35=A;36=1;55=TXF1;34=1;61=1|2|3|4|5|6|7"), msg("35=A;36=1;55=TXF1;34=2;61=8||10|11|12|;61=1.5"),
        msg("35=A;36=1;55=TXF1;34=-1;61=" + "9" * 255 + "|1|2|3|4")])
    write("quote_cache", "bus-data", [
        msg("35=16;36=100;50=ORD.X;34=1;1=a;ROW|1|x;22=b;ABC=tail"), msg("ROW1;35=16;36=5;ROW2;1=x")])
    write("quote_cache", "limits", [
        msg("35=1;36=1;55=A;300=" + "v" * 1024 + ";125=1"), msg("35=1;36=1;50=A;55=" + "S" * 255),
        msg("35=16;36=1;" + "R" * 1200 + ";ROW"), msg("35=1;36=1FF;55=A;125=1"), msg("35=FFFF;36=8000"),
        b"35=1\x0136=1\x0155=A\x01125=9", b"=\x01\x01===\x01"])
    write("quote_cache", "unreadable-values", [
        msg("35=1;36=1;55=TXF1;125=100;101=99"), msg("35=1;36=1;55=TXF1;125=nan;101=nan"),
        msg("35=1;36=1;55=TXF1;125=1e400;404=1e400"), msg("35=1;36=1;55=TXF1;125=-5;101=-5"),
        msg("35=1;36=1;55=TXF1;125=abc"), msg("35=1;36=1;55=TXF1;125=" + "9" * 40)])


# ---- quick-trade colour presets ----------------------------------------------------

def seeds_qtstyle():
    """"QTStyle.Ini" as the update server sends it: one section per preset."""
    def preset(name, colours):
        return ["[" + name + "]"] + ["%s=%s" % kv for kv in colours]

    write("qtstyle", "presets", preset("Style02", [("BClr01", "16777215"), ("FClr01", "0"), ("BClr23", "-16777201")])
          + preset("Style03", [("BClr07", "65535"), ("FClr27", "-16777208"), ("BClr33", "32768")])
          + preset("Style04", [("FClr05", "255")]) + preset("Style01", [("BClr01", "0")]))
    write("qtstyle", "bad-values", preset("Style02", [("BClr01", "red"), ("FClr01", "$FF"), ("BClr02", "")])
          + preset("Style03", [("BClr07", "99999999999"), ("FClr07", "-2147483648"), ("BClr20", "1")])
          + ["Style04", "BClr01=1", "[Style04", "=5"])
    write("qtstyle", "repeats", preset("style02", [("bclr01", "1")]) + preset("Style02", [("BClr01", "2"), ("BClr01", "3")]))


# ---- the update manifest and report journals ----------------------------------------

def seeds_manifest():
    sha = "0f" * 32
    write("update_manifest", "two-files", [sha + " 1,3,3,23 PlavBK.ocx", sha.upper() + " - Solace.ini"])
    write("update_manifest", "comments-crlf", [b"# made by the release\r", (sha + " 1.0.0.9 DORQBK.ocx\r").encode()])
    write("update_manifest", "bad-lines", [sha + " 1,3,3,23", "zz" * 32 + " 1 a.dll", sha + " 1 ../QEL", sha + " 1 a/b"])
    write("update_manifest", "twice", [sha + " 1 a.dll", sha + " 2 a.dll"])


def seeds_journal():
    def fixed(n, kind=b"ACK", body=b"BODY"):
        return b"\x02" + b"%07d" % n + kind + body + b"\x03\r"
    write("journal_records", "fixed", [fixed(1), fixed(2, b"MAT"), fixed(2, b"MAT"), fixed(3)])
    write("journal_records", "junk-after-wild-number",
          [fixed(131), b"\x02" + b"9999999MAT" + "\ufffd".encode() * 8 + b"\x03\r", fixed(132)])
    write("journal_records", "wild-jump", [fixed(5), fixed(100006), fixed(100005), fixed(6)])
    write("journal_records", "far-ahead", [fixed(1), fixed(2), fixed(50000), fixed(3)])
    write("journal_records", "gap-filled", [fixed(1), fixed(3), fixed(2), fixed(5)])
    write("journal_records", "xml-in-fixed", ["\x02<ack kind='ACK' act='O' lineno='55'/>\x03".encode(), fixed(1)])
    write("journal_records", "xml", ["\x02<ack kind='ACK' act='O' lineno='7' name='期貨'/>\x03".encode(),
                                     b"\x02<ack lineno=\"8\"/>\x03", b"\x02<ack lineno='9'\x03"])


# ---- multicast records ---------------------------------------------------------------

def xor(data):
    x = 0
    for b in data:
        x ^= b
    return x


def stk_plain(stk, hundredths, fmt=0x06, version=4, seq=1):
    """A plain stock record: length, business type, format, version,
    sequence, id, time, trade flag and price at the places of its version,
    its XOR check and CR LF."""
    n = 43 if version > 2 else 35
    r = bytearray(n)
    r[0] = 0x1B
    r[1:3] = bcd(n, 2)
    r[3], r[4] = 1, fmt
    r[5:6] = bcd(version, 1)
    r[6:10] = bcd(seq, 4)
    r[10:16] = stk.encode("latin1").ljust(6)
    if version > 2:
        r[22] = 0x80
        r[27:32] = bcd(hundredths, 5)
    else:
        r[19] = 0x80
        r[21:24] = bcd(hundredths, 3)
    r[n - 3] = xor(r[1:n - 3])
    r[n - 2:n] = b"\r\n"
    return bytes(r)


def stk_compressed(stk, ticks):
    r = bytearray(b"\x1b\x20\x80\x07") + bcd(1, 4) + stk.encode("latin1").ljust(6) + bytes([ticks & 0xFF])
    r += b"\x00" * 4
    return bytes(r + bytes([xor(r[1:])]))


def ftr_record(product, h, price=22000, seq=0):
    body = 41
    n = h + body + 17
    r = bytearray(n)
    r[0:3] = b"\x1b21"
    r[3:7] = bcd(seq, 4)
    r[h + 11:h + 12] = bcd(4, 1)
    r[h + 12:h + 14] = bcd(body, 2)
    r[h + 14:h + 34] = product.encode("latin1").ljust(20)
    r[h + 40] = ord("0")
    r[h + 41:h + 46] = bcd(price, 5)
    r[n - 3] = xor(r[1:n - 3])
    r[n - 2:n] = b"\r\n"
    return bytes(r)


def seeds_mcast():
    folder = seed_folder("mcast_framing")

    def put(name, settings, stream):
        (folder / ("seed-" + name)).write_bytes(bytes([settings]) + stream)

    a, b = stk_plain("2330", 57750), stk_plain("2317", 3500, fmt=0x17)
    old = stk_plain("0050", 12000, version=2)
    comp = stk_compressed("2330", 3)
    put("stk-stream", 0, a + comp + b + old)
    put("stk-split", 7 << 1, a + b + comp)
    filler = bytes([0, 0x79, 0x79]) + bytes(9)
    bad = bytearray(a)
    bad[-3] ^= 0x5A
    put("stk-resync", 0, bytes(bad) + filler + b"\x1b\xaf\xaf" + bytes(9) + b + b"\xaa" * 30 + a)
    f0, f2 = ftr_record("TXFA6", 0), ftr_record("TXFB6", 2)
    put("ftr-h0", 58 << 1, f0 + f0 + b"0123456789AB")
    put("ftr-h2", 1, f2 + f2)
    put("ftr-h2-datagrams", (60 << 1) | 1, f2 + f2[:20] + bytes(41))
    # Datagrams of 65 bytes: a record and a stray tail of five, twice.
    t1, t2 = ftr_record("TXFA6", 2, seq=1), ftr_record("TXFA6", 2, seq=2)
    put("ftr-stray-tail", (65 << 1) | 1, t1 + b"\xaa" * 5 + t2 + b"\xaa" * 5)
    # A head announcing 9999 bytes, then good records in the same datagram.
    malformed = b"\x1b\x99\x99\x01" + b"\xab" * 8 + b"\x99" * 4 + b"\xab" * 44
    put("stk-malformed", 0, malformed + stk_plain("2330", 100, seq=1) + stk_plain("2330", 101, seq=2))
    # Repeated and late records: only the first of each sequence applies.
    s1, s2, s3 = (stk_plain("2330", 100 + k, seq=k) for k in (1, 2, 3))
    put("stk-repeated-late", 43 << 1, s1 + s2 + s2 + s3 + s1)
    r1, r2, r3 = (ftr_record("TXFA6", 2, seq=k) for k in (1, 2, 3))
    put("ftr-repeated-late", (60 << 1) | 1, r1 + r2 + r2 + r3 + r1)
    # One malformed datagram, then good records each in a datagram of its own.
    put("stk-malformed-datagram", 43 << 1,
        malformed[:43] + b"".join(stk_plain("2330", 100 + k, seq=k) for k in (1, 2, 3)))
    spoilt = bytearray(r1)
    spoilt[-3] ^= 0x5A
    put("ftr-malformed-datagram", (60 << 1) | 1, bytes(spoilt) + r2 + r3)
    # Out of order: 3 before 2, then 4.
    put("ftr-out-of-order", (60 << 1) | 1, r1 + r3 + r2 + ftr_record("TXFA6", 2, seq=4))
    # Records of one product with the same bytes 3-6, and a record with a
    # stray ESC tail in a datagram of its own.
    e1, e2 = ftr_record("TXFA6", 2, price=22001, seq=5), ftr_record("TXFA6", 2, price=22002, seq=5)
    put("ftr-equal-seq", (60 << 1) | 1, e1 + e2 + e1)
    put("ftr-esc-tail", (65 << 1) | 1, e1 + b"\x1b\x00\x00\x00\x00" + e2 + b"\x1b\x00\x00\x00\x00")
    # A head up to its length field in a datagram of its own, then the rest.
    put("ftr-head-datagram", (16 << 1) | 1, e1[:16] + e1[16:32] + e1[32:48] + e1[48:])
    # A numbering that starts again, and two numbers far ahead apart.
    put("stk-restart", 43 << 1,
        b"".join(stk_plain("2330", 100 + k, seq=k) for k in range(1, 7))
        + b"".join(stk_plain("2330", 200 + k, seq=k) for k in range(1, 6)))
    put("stk-far-ahead-apart", 43 << 1,
        b"".join(stk_plain("2330", 100 + k, seq=k) for k in (1, 2, 99999990, 3, 4, 99999999, 5, 6, 7, 8, 9)))


# ---- report streams, their records applied, order replies -------------------------

def put_bytes(target, name, data):
    (seed_folder(target) / ("seed-" + name)).write_bytes(data)


def r9801(**kw):
    f = {1: "9A9", 16: "0012345", 36: "A0001", 48: "2330", 54: "1", 57: "090102", 63: "0051250",
         70: "00005000", 78: "0002562500", 88: "00000001"}
    for k, v in kw.items():
        f[int(k[1:])] = v
    return place(96, f)


def r9900(**kw):
    f = {1: "098", 16: "0012345", 39: "ZZ", 41: "00000001", 59: "A1234", 79: "20260105", 87: "084501", 93: "B",
         94: "TXF", 114: "202601", 120: "000000000000", 132: "F", 133: "0000", 137: "000165005000", 149: "0",
         150: "R", 151: "O", 152: "0003", 156: "0000", 172: "1", 173: "00000", 178: "2", 179: "20260105",
         187: "O", 188: "1"}
    for k, v in kw.items():
        f[int(k[1:])] = v
    return place(188, f)


def r9901(**kw):
    f = {1: "098", 16: "0012345", 41: "A1234", 51: "20260105", 59: "093001", 65: "B", 105: "0001",
         109: "000165005000", 121: "1", 122: "O", 123: "00000001", 131: "1", 132: "20260105"}
    for k, v in kw.items():
        f[int(k[1:])] = v
    return place(139, f)


def element(attrs):
    return "<ack " + " ".join("%s='%s'" % kv for kv in attrs.items()) + " />"


def a9000(**kw):
    a = {"branch_id": "098", "cust_id": "0012345", "act": "O", "ordno": "B0001", "work_date": "20260105",
         "okind": "1", "ordsqno": "000123", "open_code": "O", "od_flag": "1", "org_sys_code": "ZW",
         "org_request_no": "00000010", "sys_code": "ZW", "request_no": "00000020", "errcode": "00000",
         "errmsg": "", "od_price": "16500", "od_price1": "250", "bf_qty": "0", "af_qty": "0",
         "ord_date": "20260105", "ord_time": "093001", "ord_type": "2", "excode": "CME", "ftr_id": "NQ",
         "callput": "F", "buysell": "B", "od_qty": "2", "ftr_mth": "202603", "bs_flag": "R"}
    a.update(kw)
    return element(a)


def a9001(**kw):
    a = {"branch_id": "098", "cust_id": "0012345", "ordno": "B0001", "work_date": "20260105", "mk_seq_num": "M1",
         "open_code": "O", "mat_time": "093100", "mat_price": "16500", "mat_price1": "250", "mat_qty": "1",
         "buysell": "B"}
    a.update(kw)
    return element(a)


def a9501(**kw):
    a = {"branch_id": "9A9", "cust_id": "0012345", "apcode": "1", "ordno": "B0001", "stock_no": "1101",
         "mat_time": "093015", "mat_price": "40.5", "mat_qty": "2000", "pay_price": "81000", "mkt_seq_num": "1"}
    a.update(kw)
    return element(a)


def seeds_ackmat():
    """ackmat_stream: a mode byte (category, proxy link, read size), then the
    stream. ackmat_apply: lines, the first byte picking the record."""
    frames = journal_frames()
    fixed = [f for f in frames if not f.startswith("<")]
    xml = [f for f in frames if f.startswith("<")]

    def numbered(n, kind, rec):
        return cp950(STX + "%07d" % n + kind + rec + ETX)

    def stream(mode, items):
        return bytes([mode]) + b"".join(items)

    hello = b"\x02HELLO\x03"
    stk = [numbered(i + 1, "ACK" if len(f) > 100 else "MAT", f) for i, f in enumerate(fixed)]
    put_bytes("ackmat_stream", "stk-day1", stream(0x00, [hello] + stk))
    put_bytes("ackmat_stream", "stk-day1-split", stream(0x38, stk + [hello]))
    put_bytes("ackmat_stream", "stk-xml", stream(0x10, [cp950(STX + x + ETX) for x in xml]))
    put_bytes("ackmat_stream", "stk-fill", stream(0x08, [numbered(1, "ACK", r9800()), numbered(2, "MAT", r9801())]))
    put_bytes("ackmat_stream", "stk-wild-jump",
              stream(0x00, [numbered(1, "ACK", r9800()), numbered(200002, "MAT", r9801()), numbered(2, "XYZ", "")]))
    put_bytes("ackmat_stream", "stk-far-ahead",
              stream(0x00, [numbered(1, "ACK", r9800()), numbered(50000, "MAT", r9801()), numbered(2, "MAT", r9801())]))
    put_bytes("ackmat_stream", "stk-gap-filled",
              stream(0x08, [numbered(1, "ACK", r9800()), numbered(3, "MAT", r9801()), numbered(2, "MAT", r9801())]))
    login = cp950(STX + header(tx="007", body="00000") + ETX)
    refused = cp950(STX + header(tx="007", ret="000001", body="00000") + ETX)
    put_bytes("ackmat_stream", "proxy-login", stream(0x04, [login, numbered(1, "ACK", r9800())]))
    put_bytes("ackmat_stream", "proxy-login-refused", stream(0x04 | 0x20, [refused, numbered(1, "ACK", r9800())]))
    put_bytes("ackmat_stream", "proxy-login-xml",
              stream(0x05, [cp950(STX + "<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077' "
                                  "request_no='00000001'/><ret retcode='000000'/></apgw>" + ETX)]))
    put_bytes("ackmat_stream", "ftr", stream(0x01, [hello, numbered(1, "ACK", r9900()), numbered(2, "MAT", r9901())]))
    put_bytes("ackmat_stream", "ftr-xml",
              stream(0x01 | 0x18, [cp950(STX + "<ack kind='ACK' lineno='3' act='O'/>" + ETX), numbered(4, "ACK", r9900())]))
    put_bytes("ackmat_stream", "exftr",
              stream(0x02, [cp950(STX + a9000(kind="ACK", lineno="1") + ETX),
                            cp950(STX + a9001(kind="MAT", lineno="2") + ETX), hello]))

    def journal(mode, items):
        return bytes([mode]) + b"\r\n".join(items) + b"\r\n"

    put_bytes("ackmat_replay", "stk-day1", journal(0, stk))
    put_bytes("ackmat_replay", "stk-xml", journal(4, [cp950(STX + x.replace("<ack ", "<ack kind='ACK' act='O' ", 1) + ETX)
                                                   for x in xml]))
    put_bytes("ackmat_replay", "stk-fill-first",
              journal(0, [numbered(1, "MAT", r9801()), numbered(2, "ACK", r9800(p58="QK")), numbered(3, "ACK", r9800(p134="C"))]))
    put_bytes("ackmat_replay", "ftr", journal(1, [numbered(1, "ACK", r9900()), numbered(2, "MAT", r9901()),
                                                  numbered(3, "XYZ", r9901())]))
    put_bytes("ackmat_replay", "exftr", journal(2, [cp950(STX + a9000(kind="ACK", act="O", lineno="1") + ETX),
                                                    cp950(STX + a9001(kind="MAT", lineno="2") + ETX)]))

    def line(kind, rec):
        return cp950(chr(ord("0") + kind) + rec)

    write("ackmat_apply", "stk-day1", [line(0, f) for f in fixed] + [line(2, x) for x in xml])
    write("ackmat_apply", "stk-fill-before-ack", [line(1, r9801()), line(0, r9800(p58="QK")), line(1, r9801())])
    write("ackmat_apply", "stk-xml-fill", [line(2, x) for x in xml] + [line(3, a9501())])
    write("ackmat_apply", "ftr", [line(5, r9901()), line(4, r9900()), line(5, r9901()), line(5, r9901(p105="00x1"))])
    write("ackmat_apply", "exftr", [line(7, a9001()), line(6, a9000()), line(7, a9001()),
                                    line(7, a9001(mat_price="x"))])
    write("ackmat_apply", "night", ["!1N", line(4, r9900()), line(5, r9901(p132="20260102"))])


def seeds_order_replies():
    """Lines, the first byte picking the reader ('0' 101 ... '9' 853, ':' the
    proxy link's dispatcher, ';' a sequence-number reply)."""
    def reply(reader, tx, ret="000000", body="", req="00000001"):
        return chr(ord("0") + reader) + STX + header(req=req, tx=tx, ret=ret, body="%05d" % len(cp950(body))) + body + ETX

    def xml_reply(reader, func, attrs, req="00000001"):
        return (chr(ord("0") + reader) + STX + "<?xml version='1.0' encoding='big5'?><apgw><req gate_func='" + func
                + "' request_no='" + req + "'/><ret " + attrs + "/></apgw>" + ETX)

    accepted = " " * 9 + "  A1234   " + "20260105093015"
    write("order_replies", "stk-accepted-changed", [
        reply(0, "101", body=accepted),
        reply(2, "102", body=" " * 8 + "101530" + "0005" + "0003"),
        reply(2, "102", body=" " * 8 + "101531" + "0003" + "0000"),
    ])
    write("order_replies", "stk-refused", [reply(0, "101", ret="000123", body="NO MARGIN"),
                                           reply(0, "101", ret="000008", body="TIMEOUT")])
    write("order_replies", "stk-xml", [
        xml_reply(1, "501", "retcode='000000' ordno='A2' ord_date='20260105' ord_time='093015'"),
        xml_reply(3, "502", "retcode='000000' retmsg='' bf_qty='5' af_qty='2' ord_time='101530'"),
    ])
    write("order_replies", "ftr", [
        reply(4, "201", body="  87654321" "20260105" "134501"),
        reply(5, "202", ret="000123", body="WHY"),
        reply(6, "205", body="WHY"),
    ])
    write("order_replies", "foreign", [
        xml_reply(7, "851", "retcode='000000' retmsg='' ordno=' EX1 ' orddate='20260105' ordtime='134501' open_code='O'"),
        xml_reply(8, "852", "retcode='000000' retmsg='WHY'"),
        xml_reply(9, "853", "retcode='000123' retmsg='WHY'"),
    ])
    write("order_replies", "dispatched", [
        ":" + reply(0, "101", body=accepted)[1:],
        ":" + STX + "hello" + ETX,
        ":" + xml_reply(0, "10201", "retcode='000000'")[1:],
    ])
    write("order_replies", "seqno", [";" + STX + "00001001" + "00001010" + ETX, ";" + STX + "00000007" + "0000000x" + ETX,
                                     ";" + STX + "00000001" + "99999999" + ETX])


def seeds_bus_proxy():
    """A mode byte (proxy kind, login, target by name), then the proxy's answer."""
    put = lambda name, mode, data: put_bytes("bus_proxy", name, bytes([mode]) + data)
    put("http-ok", 0, b"HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\nSTREAM")
    put("http-refused", 4, b"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n")
    put("http-endless", 0, b"HTTP/1.1 200 OK\r\n" + b"X: y\r\n" * 100)
    put("socks4-granted", 1, bytes([0, 0x5A, 0x1F, 0x41, 10, 1, 2, 3]) + b"STREAM")
    put("socks4a-refused", 2 | 8, bytes([0, 0x5B, 0, 0, 0, 0, 0, 0]))
    put("socks5-none", 3, bytes([5, 0, 5, 0, 0, 1, 10, 1, 2, 3, 0x1F, 0x41]) + b"STREAM")
    put("socks5-login", 3 | 4, bytes([5, 2, 1, 0, 5, 0, 0, 3, 11]) + b"bus.example" + bytes([0x1F, 0x41]))
    put("socks5-ipv6", 3 | 8, bytes([5, 0, 5, 0, 0, 4]) + bytes(16) + bytes([0x1F, 0x41]))
    put("socks5-login-refused", 3 | 4, bytes([5, 2, 1, 1]))
    put("socks5-no-method", 3, bytes([5, 0xFF]))


def zip_bytes(entries):
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 5, 9, 30, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buf.getvalue()


def seeds_archives():
    """A mode byte (bit 0: the settings import), then the archive."""
    put = lambda name, mode, data: put_bytes("archives", name, bytes([mode]) + data)
    data = ROOT / "gateway/data/reffiles"
    put("reffiles", 0, zip_bytes([(n, (data / n).read_bytes()[:600]) for n in ("T30T.txt", "P09F.txt", "P08F.txt")]))
    put("reffiles-paths", 0, zip_bytes([("../up.txt", b"x"), ("dir/", b""), ("dir/in.txt", b"y"), ("a\\b.txt", b"z"),
                                        ("T30O.txt", b"2330")]))
    put("settings", 1, zip_bytes([("Wave.ini", b"[Wave]\r\nOn=1\r\n"),
                                  ("config.ini", b"[Login]\r\nLastLoginID=A1\r\nLastLoginPW=x\r\nSize=3\r\n"),
                                  ("EKeys_A123.ini", b"[Keys]\r\n"), ("notes.txt", b"skipped")]))
    put("settings-traversal", 1, zip_bytes([("../QEL.ini", b"[x]"), ("Wave.ini", b"[Wave]")]))
    put("settings-twice", 1, zip_bytes([("Wave.ini", b"1"), ("WAVE.INI", b"2")]))
    put("settings-none", 1, zip_bytes([("notes.txt", b"nothing to import")]))
    put("not-a-zip", 0, b"PK\x03\x04 broken")


def seeds_ref_records():
    """A mode byte (the file: T30 listed, T30 OTC, P09, P08 futures, P08
    options, foreign families, products, prices, stock credit), then the file."""
    put = lambda name, mode, data: put_bytes("ref_records", name, bytes([mode]) + data)
    ref = ROOT / "gateway/data/reffiles"
    deriv = ROOT / "model/data/deriv"
    put("t30-tse", 0, (ref / "T30T.txt").read_bytes())
    put("t30-otc", 1, (ref / "T30O.txt").read_bytes())
    put("p09", 2, (deriv / "P09.txt").read_bytes())
    put("p08-futures", 3, (deriv / "P08F.txt").read_bytes())
    put("p08-options", 4, (deriv / "P08O.txt").read_bytes())
    put("foreign-products", 6, (ROOT / "model/data/foreign/MHSTB.txt").read_bytes())
    put("credit", 8, (ref / "SADNPER.txt").read_bytes())


def seeds_settings_lists():
    """A mode byte (trapats, plenorvyn, site settings, change-account file),
    then the file."""
    put = lambda name, mode, data: put_bytes("settings_lists", name, bytes([mode]) + data)
    put("trapats", 0, "R6,ES,,CME,ES,,,50,2,ESV\nR6,NQ,,CME,NQ,,,20,2,NQV\n,,,\n".encode("big5"))
    put("plenorvyn", 1, " ,,,,,, SGX , CN , CNV \n,,,,,,SGX,TW,TWV\r\nshort\n".encode("big5"))
    put("site", 2, cp950("[Params]\r\nPLAVHost=10.0.0.1\r\nPLAVHost2=10.0.0.2\r\nMarkDayTradeAccNos=0012345, 0054321\r\n"
                         "[BPM]\r\n一=ㄧ\r\n[source]\r\nA=自有\r\nB=外部\r\n[ExCTYPE]\r\n1=指數\r\n2=利率\r\n"
                         "[OdrTypes]\r\n0=現股\r\n3=融資\r\n"))
    put("site-empty-sections", 2, b"[OdrTypes]\n[ExCTYPE]\n=\n[source]\n =x\n")
    put("chgacc", 3, cp950("A,0012345,王小明,1\r\nB,0054321,期一,2\r\nC,0099999,gone,3\r\n"))
    put("chgacc-utf8", 3, b"\xef\xbb\xbf" + "A,0012345,\u00e9,1\n".encode("utf-8"))


def seeds_ftr_decoder():
    """A settings byte (bit 0 header offset 2, bit 1 EnDebug, bit 2 demo,
    bit 3 all subscribed), then records each after its length byte."""
    def rec(code, kind, h, version, pid, width, end, fields):
        body = end - 14
        r = bytearray(h + body + 17)
        r[0], r[1], r[2] = 0x1B, ord(code), ord(kind)
        r[3:7] = bcd(1, 4)
        r[h + 11:h + 12] = bcd(version, 1)
        r[h + 12:h + 14] = bcd(body, 2)
        r[h + 14:h + 14 + width] = pid.encode("latin1").ljust(width)
        for at, data in fields:
            r[h + at:h + at + len(data)] = data
        n = len(r)
        r[n - 3] = xor(r[1:n - 3])
        r[n - 2:n] = b"\r\n"
        return bytes(r)

    def hms(hh, nn, ss, cc):
        return bcd(hh, 1) + bcd(nn, 1) + bcd(ss, 1) + bcd(cc, 1)

    def trade(code, h, version, pid, sign=b"0", more=()):
        t = hms(9, 30, 15, 25)
        if version == 2:
            f = [(24, t), (28, bcd(17000500, 4)), (32, bcd(3, 4)), (36, bytes([len(more)]))]
            f += [(37 + 6 * k, bcd(p, 4) + bcd(v, 2)) for k, (s, p, v) in enumerate(more)]
            return rec(code, "1", h, 2, pid, 10, 41 + 6 * len(more), f + [(37 + 6 * len(more), bcd(120, 4))])
        s0 = 38 if version == 3 else 40
        f = [(34, t), (s0, sign), (s0 + 1, bcd(1700025, 5)), (s0 + 6, bcd(4, 4)), (s0 + 10, bytes([len(more)]))]
        f += [(s0 + 11 + 8 * k, s + bcd(p, 5) + bcd(v, 2)) for k, (s, p, v) in enumerate(more)]
        end = s0 + 11 + 8 * len(more) + 4
        return rec(code, "1", h, version, pid, 20, end, f + [(end - 4, bcd(130, 4))])

    def book(code, h, version, pid, base, sign=b"0"):
        f = []
        for k in range(5):
            if version == 1:
                f += [(24 + 9 * k, bcd(base + k, 5)), (29 + 9 * k, bcd(10 + k, 4)),
                      (69 + 9 * k, bcd(base + 10 + k, 5)), (74 + 9 * k, bcd(20 + k, 4))]
            else:
                f += [(34 + 10 * k, sign + bcd(base + k, 5) + bcd(10 + k, 4)),
                      (84 + 10 * k, sign + bcd(base + 10 + k, 5) + bcd(20 + k, 4))]
        return rec(code, "2", h, version, pid, 10 if version == 1 else 20, 114 if version == 1 else 134, f)

    def request(code, h, version, pid):
        at = 28 if version == 1 else 30
        return rec(code, "4", h, version, pid, 10, at + 2, [(24, hms(8, 45, 0, 7)), (at, bcd(30, 2))])

    def put(name, settings, records):
        put_bytes("ftr_decoder", name, bytes([settings]) + b"".join(bytes([len(r)]) + r for r in records))

    txf, txo = "TXFA6", "TXO17000A6"
    for h in (0, 2):
        put("trades-h%d" % h, h // 2 | 8, [trade("2", h, v, txf) for v in (2, 3, 4)]
            + [trade("5", h, v, txo) for v in (2, 3, 4)])
        put("books-h%d" % h, h // 2 | 8, [book("2", h, 1, txf, 17000000), book("2", h, 2, txf, 1700000),
                                          book("5", h, 1, txo, 150000), book("5", h, 2, txo, 1500)])
        put("requests-h%d" % h, h // 2 | 8, [request(c, h, v, p) for c, p in (("2", txf), ("5", txo)) for v in (1, 2)])
    put("further-matches", 1 | 8, [trade("2", 2, 3, txf, more=[(b"0", 1700100, 3), (b"0", 1800001, 4)])])
    put("spreads-debug", 1 | 2, [trade("2", 2, 4, "TXFA6/B6", sign=b"-"), book("2", 2, 2, "TXFA6/B6", 5000, b"-"),
                                 book("2", 2, 2, "TXFA6/TXFB6", 100), trade("2", 2, 4, "MXFA6/MXFB6")])
    put("unknown-demo", 1 | 4, [trade("2", 2, 4, "TXFZ9"), book("2", 2, 2, "TXFZ9", 1), request("5", 2, 1, "TXO1Z9")])
    time = b"\x1b\xff\xff" + bytes([26, 1, 5, 9, 30, 0]) + b"\x00\r\n"
    index = bytearray(trade("1", 2, 4, txf))
    index[2] = ord("5")
    bad = bytearray(trade("2", 2, 4, txf))
    bad[2 + 41] |= 0xA0
    put("time-index-bad", 1 | 8, [time, b"\x1b\xff\xff\x1a\x0d", bytes(index), bytes(bad), b"\x1b21" + bytes(9),
                                  trade("2", 2, 4, txf)[:40]])


def seeds_solace_receive():
    """A mode byte (buffer, enciphered by the target), the topic, '\n', the
    attachment."""
    put = lambda name, mode, topic, body: put_bytes("solace_receive", name, bytes([mode]) + topic + b"\n" + body)
    put("enciphered", 4, b"1100/TW/2330", b"\x01\x02quote 2330 1025.00")
    put("enciphered-small-buffer", 4 | 2, b"1100/TW/2330", b"x" * 40)
    put("enciphered-block-more", 4 | 3, b"2000/A/B/C", b"y" * 1200)
    put("plain", 0, b"1025/_DSP_client", bytes([0]) + b"plain payload")
    put("no-flag", 0, b"1100/TW", bytes([7]) + b"unknown flag")
    put("not-blocks", 0, b"1100/TW", bytes([1]) + b"1234567")
    put("no-channel", 0, b"subject.only", bytes([0]) + b"abc")
    put("empty", 1, b"", b"")


def service_record(target, op, channel, name, subject):
    field = name.encode()[:16].ljust(17, b"\0")
    return (bytes([len(target)]) + target.encode() + bytes([op, 0]) + channel.to_bytes(2, "little") + field
            + bytes([len(subject)]) + subject.encode())


def seeds_bus_directory():
    """A mode byte (receive first, closed answers give way), then messages:
    a flag byte (own directory subject, another channel), a length byte,
    the payload."""
    def msg(flag, payload):
        return bytes([flag, len(payload)]) + payload
    found = service_record("_DSP_", 2, 1100, "SVC_A", "TW.QUOTE")
    other = service_record("_DSP_", 2, 2000, "SVC_B", "US.QUOTE")
    gone = service_record("_DSP_", 3, 0, "SVC_A", "")
    put = lambda name, mode, data: put_bytes("bus_directory", name, bytes([mode]) + data)
    put("found", 0, msg(1, found))
    put("found-after-other", 0, msg(1, other) + msg(1, found))
    put("hooked", 1, msg(1, other) + msg(1, found))
    put("closed-answer", 3, msg(1, gone) + msg(1, found))
    put("closed-notice", 1, msg(0, bytes([1])) + msg(1, found))
    put("short", 0, msg(1, found[:10]) + msg(1, bytes([200])))
    put("other-channel", 0, msg(3, found))


def seeds_ip_echo():
    """The echo service's answer."""
    put = lambda name, data: put_bytes("ip_echo", name, data)
    put("address", b"  REMOTE_ADDR=203.0.113.7\r\n")
    put("quoted", b"IP=203.0.113.7' login_type='9")
    put("wide", b"IP=256.1.1.1")
    put("bare", b"203.0.113.9")
    put("empty", b"")


def seeds_http_header():
    """The whole answer of the peer."""
    put = lambda name, data: put_bytes("http_header", name, data)
    put("ok", b"HTTP/1.1 200 OK\r\nDate: Mon, 15 Dec 2025 01:02:03 GMT\r\nContent-Type: text/html; charset=big5\r\n"
              b"Set-Cookie: SID=abc; path=/\r\nContent-Length: 5\r\n\r\nhello")
    put("continue", b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    put("redirect", b"HTTP/1.1 302 Found\r\nLocation: /b?x=1\r\nSet-Cookie: A=1; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                    b"Content-Length: 0\r\n\r\n")
    put("chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
    put("http10-close", b"HTTP/1.0 200 OK\r\nX-Odd:no-space\r\n:empty-name\r\n\r\nbody until close")
    put("short", b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")


def seeds_zip_exchange():
    """A mode byte (the server's write size, the time-out instead of the
    close), then what the zip server sends after GETFILE."""
    put = lambda name, mode, data: put_bytes("zip_exchange", name, bytes([mode]) + data)
    data = ROOT / "gateway/data/reffiles"
    archive = zip_bytes([(n, (data / n).read_bytes()[:400]) for n in ("T30T.txt", "P09F.txt")])
    head = lambda text, fill=b"\0": text + fill * (50 - len(text))
    announced = head(b"FILE " + str(len(archive)).encode())
    put("whole", 7, announced + archive)
    put("byte-by-byte", 0, announced + archive)
    put("header-split", 2, head(b"  FILE " + str(len(archive)).encode() + b" ", b" ") + archive)
    put("trailing", 4, announced + archive + b"NOT THE ARCHIVE")
    put("paths", 6, head(b"FILE " + str(len(zip_bytes([("../up.txt", b"x"), ("dir/in.txt", b"y")]))).encode())
        + zip_bytes([("../up.txt", b"x"), ("dir/in.txt", b"y")]))
    put("empty", 7, head(b"EMPTY"))
    put("bad-header", 7, head(b"FILX 12") + b"x" * 12)
    put("bad-length", 7, head(b"FILE 12ab") + b"x" * 12)
    put("too-long", 7, head(b"FILE 99999999999") + b"x" * 12)
    put("short-closed", 5, head(b"FILE 5000") + archive[:100])
    put("short-timed-out", 8 | 5, head(b"FILE 5000") + archive[:100])
    put("header-only-timed-out", 8 | 1, head(b"FILE 10")[:30])


def xhold_line(ack="A0001", side="B", pid="TXF", month="202403", strike=0, kind="F", qty="2", k=0,
               tail="21234", cur="NTD", delisted="N"):
    """One position-query line (219); k = 4 widens the profit field."""
    return ("   " + ack.ljust(8) + "20240304" + "170000000".rjust(12) + side + pid.ljust(20) + month.ljust(6)
            + str(strike).rjust(12) + kind + qty.rjust(4) + "-123456789".rjust(12 + k) + "170500000".rjust(12)
            + "68200000000".rjust(12) + delisted + cur.ljust(3) + tail)


def seeds_xhold_lines():
    plain = xhold_line()
    option = xhold_line(pid="TXO", strike=165000000, kind="C", qty="3")
    write("xhold_lines", "futures", [plain, xhold_line(pid="FITX", side="S", tail="")])
    write("xhold_lines", "options", [option, xhold_line(pid="TXO", strike=165000000, kind="P", side="S"),
                                      xhold_line(pid="TXO", strike=16500, kind="C")])
    write("xhold_lines", "ed98", ["!8", xhold_line(k=4), xhold_line(k=4)[:118]])
    write("xhold_lines", "lengths", [plain[:114], plain[:115], plain[:119], plain])
    write("xhold_lines", "skipped", [xhold_line(qty="0"), xhold_line(qty="x"), xhold_line(pid="ZZF"),
                                      xhold_line(pid="臺指期")])
    write("xhold_lines", "xml_form", ["TIM" + plain[3:115] + " " * 50])


def seeds_quicktrade_files():
    """quicktrade_files: a mode byte (0 mod 4: a window set, 1: the settings
    of config.ini, 2: a product list, 3: the five-best windows), then the
    file; the largest numbers a key can hold, on windows bound to the
    fixtures' products and accounts."""
    huge = str(2**31 - 1)
    one = ("[0]\nOdrMkt=1\nFtrID=TXF&\nXAcc=0005678\nQty=3\nQty1=1\nbtnR=1\nbtnU=0\nClnt=1\nLeft=10\nTop=20\n"
           "Width=300\nHeight=400\nCOLP=40\nrgLaw=1\nTouchMode=2\nStopLossTick=3\nTakeProfitTick=4\nOdrLimit=1\n")
    put_bytes("quicktrade_files", "set-one", b"\x00" + one.encode())
    extreme = "".join("[%d]\nOdrMkt=%d\nLeft=%s\nTop=-%s\nWidth=%s\nHeight=%s\nQty=%s\nCOLP=%s\nCOLBL=-%s\n"
                      "StopLossTick=%s\nTakeProfitTick=-%s\nbtnU=%s\nrgLaw=%s\nTouchMode=-%s\nOdrLimit=%s\n"
                      % ((i, i % 4) + (huge,) * 13) for i in range(3))
    put_bytes("quicktrade_files", "set-extreme", b"\x00" + extreme.encode())
    many = "".join("[%d]\nOdrMkt=0\n" % i for i in range(80))
    put_bytes("quicktrade_files", "set-past-the-cap", b"\x00" + many.encode())
    bound = [("1", "FtrID=TXFA6\nXAcc=0012345"), ("2", "OptID=TXO16500A6\nXAcc=0012345"),
             ("0", "StkID=2330\nXAcc=0012345"), ("3", "ExFtrID=CMENQ\nXAcc=0012345")]
    extreme_bound = "".join("[%d]\nOdrMkt=%s\n%s\nLeft=-%s\nTop=%s\nWidth=%s\nHeight=%s\nQty=%s\nCOLP=-%s\n"
                            "StopLossTick=-%s\nTakeProfitTick=%s\nTouchIndex=%s\nOpenCode=-%s\n"
                            % ((i, m, ids) + (huge,) * 10) for i, (m, ids) in enumerate(bound))
    put_bytes("quicktrade_files", "set-extreme-bound", b"\x00" + extreme_bound.encode())
    ints = ["QTOdrUpdateRealTime", "MktOdrPrice", "QtyPg", "AlertSec", "AlertCnt", "TimePos", "SumPos", "RowHeight",
            "WheelIncrement", "CustomTitleFSize", "StkMulPriceLevels", "MOTick0", "MOQty4"]
    settings = "[Quick Trade]\n" + "".join("%s=%s\n" % (k, huge) for k in ints) + "Better=" + huge + "\n"
    settings += "[Config]\nQTOdrUpdateRealTime=-" + huge + "\n"
    settings += "[Quick Trade HotKey]\nBetterBuy=116\nEnBetterBuy=1\nGo233=71_C\nEnGo233=1\nGoFloor=" + huge + "_X\nEnGoFloor=1\n"
    put_bytes("quicktrade_files", "settings-extreme", b"\x01" + settings.encode())
    low = "[Quick Trade]\n" + "".join("%s=-%s\n" % (k, huge) for k in ints)
    put_bytes("quicktrade_files", "settings-extreme-low", b"\x01" + low.encode())
    put_bytes("quicktrade_files", "list", b"\x02" + "TXFA6\r\nTXO18000A6\r\n\r\n2330\r\n".encode("cp950"))
    fives = "".join("[%d]\nFtrID=TXFA6\nLeft=-%s\nTop=%s\nWidth=%s\nHeight=%s\n" % ((i,) + (huge,) * 4)
                    for i in range(100))
    fives += "[x]\nOptID=TXO16500A6\nLeft=%s\nTop=-%s\nWidth=-%s\nHeight=0\n[y]\nFtrID=NOPE\n" % ((huge,) * 3)
    put_bytes("quicktrade_files", "fivebests-extreme", b"\x03" + fives.encode())
    put_bytes("quicktrade_files", "fivebests-one", b"\x03[0]\nFtrID=TXFA6\nLeft=10\nTop=20\nWidth=300\nHeight=200\n")
    put_bytes("quicktrade_files", "list-long", b"\x02" + b"".join(b"X%d\r\n" % i for i in range(300))
              + b"\xff\xfe" + b"9" * 5000)


def seeds_bus_control():
    """bus_control: a mode byte (bit 0: a group joined, bit 1: the target
    text read), then messages of a kind byte (version, usage, group, kick,
    transmit), a length byte and the bytes."""
    def msg(kind, body):
        return bytes([kind, len(body)]) + body

    def text(t):
        return bytes([len(t)]) + t

    mark = b"\x10\x4d"
    version = msg(0, mark + b"\x01" + text(b"QEL") + text(b"G1"))
    start = msg(1, mark + b"\x01" + text(b"QEL") + text(b""))
    stop = msg(1, mark + b"\x02")

    def member(i, leaving=0):
        return msg(2, b"\x10" + i.to_bytes(10, "big") + bytes([leaving]) + (2**31 - 1).to_bytes(4, "little")
                   + b"\xff\xff")

    put_bytes("bus_control", "version-usage", b"\x00" + version + start + msg(4, text(b"ME") + b"data") + stop)
    put_bytes("bus_control", "group", b"\x01" + member(1) + member(2) + member(1, 1) + member(3))
    put_bytes("bus_control", "group-many", b"\x01" + b"".join(member(i) for i in range(300)))
    put_bytes("bus_control", "transmit", b"\x02" + msg(4, text(b"ALIAS") + b"payload") + msg(4, b"")
              + msg(4, b"\x20" + b"T" * 32) + msg(4, b"\x21" + b"T" * 40) + msg(4, b"\xff" + b"x" * 10))
    put_bytes("bus_control", "kick", b"\x03" + start + msg(3, b"") + msg(3, b"K") + version)
    put_bytes("bus_control", "foreign-product", b"\x00" + msg(1, mark + b"\x01" + text(b"OTHER") + text(b"G1"))
              + msg(0, mark + b"\x01" + b"\xff"))


def seeds_view_layouts():
    """view_layouts: a mode byte (0 mod 4: the order list, 1: the derivatives
    positions, 2: the foreign positions, 3: the split-order file), then the
    file; for the windows one text is both the user's file and config.ini.
    The largest and smallest numbers a key can hold, huge counts, garbage."""
    huge, low = str(2**31 - 1), str(-2**31)

    def place(section, size, at):
        return "[%s]\nLeft=%s\nTop=%s\nWidth=%s\nHeight=%s\n" % (section, at, at, size, size)

    for name, size, at in (("huge", huge, huge), ("low", low, low), ("garbage", "12abc", "--1")):
        odrs = place("FormXOdrs", size, at) + "RowHeight=%s\nFont=Tahoma,%s,0,0,0,0,0,\nUpdateTime=%s\n" % (
            size, size, size)
        odrs += "[GridXOdrs]\nxocMsg=%s\nxocAcc=%s\nxocX=99999999999\nxocBS=\nxocNope=5\n" % (size, at)
        put_bytes("view_layouts", "orders-" + name, b"\x00" + odrs.encode())
        rtx = place("FormRTXHolds", size, at) + "FontSize=%s\nRowHeight=%s\ncbxDisp=%s\n" % (size, size, size)
        rtx += "[GRTXHOLD]\n" + "".join("C%d=%s\n" % (c, size if c % 2 else at) for c in range(20))
        put_bytes("view_layouts", "rtxholds-" + name, b"\x01" + rtx.encode())
        ex = place("FormXHolds", size, at) + "[GEXHOLD]\n" + "".join("C%d=%s\n" % (c, size) for c in range(20))
        ex += "[GEXHOLD_1]\n" + "".join("C%d=%s\n" % (c, at) for c in range(20))
        put_bytes("view_layouts", "exholds-" + name, b"\x02" + ex.encode())
        put_bytes("view_layouts", "cut-" + name, b"\x03" + ("[qty]\nFtr=%s\nOpt=%s\n[grid]\n1=0;TXF;%s;5;\n"
                                                            % (size, at, size)).encode("cp950"))
    many = "[GridXOdrs]\n" + "xocMsg=80\n" * 3000
    put_bytes("view_layouts", "orders-many-keys", b"\x00" + many.encode())
    rows = "[qty]\nFtr=5\nOpt=0\n[grid]\n" + "".join("%d=1;TXO;臺指選;%d;\n" % (i, i) for i in range(500))
    put_bytes("view_layouts", "cut-many-rows", b"\x03" + rows.encode("cp950"))
    put_bytes("view_layouts", "cut-no-equals", b"\x03" + b"[grid]\nnoequals\n;;;;;;;;;;\n=\n[qty]\nFtr\n")


if __name__ == "__main__":
    seeds_header()
    seeds_xml()
    seeds_ini()
    seeds_quotes()
    seeds_stk()
    seeds_deriv()
    seeds_base()
    seeds_reffiles()
    seeds_feed()
    seeds_loadfile_net()
    seeds_quote_cache()
    seeds_qtstyle()
    seeds_manifest()
    seeds_journal()
    seeds_mcast()
    seeds_ackmat()
    seeds_order_replies()
    seeds_bus_proxy()
    seeds_archives()
    seeds_ref_records()
    seeds_settings_lists()
    seeds_ftr_decoder()
    seeds_solace_receive()
    seeds_bus_directory()
    seeds_ip_echo()
    seeds_http_header()
    seeds_zip_exchange()
    seeds_xhold_lines()
    seeds_quicktrade_files()
    seeds_bus_control()
    seeds_view_layouts()
