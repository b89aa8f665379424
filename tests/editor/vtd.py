"""A small reader and writer of the editor's VTD table files, independent of
the program: the file's layout, field by field, as its format describes it.

read_vtd(path) gives (version, defs, rows): defs as (name, field type, size,
precision), rows as lists of raw value bytes, None for a null value.
write_vtd(path, defs, rows) writes version 3 with no stored fields; a value
is raw bytes or None. The helpers encode and decode the values the editor's
tests use."""
import datetime
import struct

# Platform field type numbers as VTD files store them.
FT_INTEGER, FT_BOOLEAN, FT_DATE, FT_DATETIME, FT_MEMO = 3, 5, 9, 11, 16
FT_WIDESTRING, FT_VARIANT, FT_WIDEMEMO, FT_SHORTINT = 24, 32, 39, 43

_DAY_ONE = datetime.date(1, 1, 1)


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("VTD file ends early at byte %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]


def read_vtd(path):
    with open(path, "rb") as f:
        r = _Reader(f.read())
    version = r.u16()
    if version > 3:
        raise ValueError("not a VTD file: version %d" % version)
    defs = []
    for _ in range(r.u16()):
        name = r.take(r.u16()).decode("cp1250")
        ftype, size = r.u16(), r.u16()
        precision = r.i32() if version >= 3 else 0
        defs.append((name, ftype, size, precision))
    if version >= 1:
        for _ in range(r.u16()):
            r.take(r.u16())
            r.take(6)  # kind, type, size
    rows = []
    for _ in range(r.i32()):
        row = []
        for d in defs:
            length = r.u16() if version < 2 else r.u32()
            value = r.take(length) if length else None
            if length and d[1] == FT_VARIANT:
                r.u16()
            row.append(value)
        rows.append(row)
    if r.at != len(r.data):
        raise ValueError("%d bytes after the last record" % (len(r.data) - r.at))
    return version, defs, rows


def write_vtd(path, defs, rows):
    out = bytearray(struct.pack("<HH", 3, len(defs)))
    for name, ftype, size, precision in defs:
        raw = name.encode("cp1250")
        out += struct.pack("<H", len(raw)) + raw + struct.pack("<HHi", ftype, size, precision)
    out += struct.pack("<H", 0)  # no stored fields
    out += struct.pack("<i", len(rows))
    for row in rows:
        for value in row:
            if value is None:
                out += struct.pack("<I", 0)
            else:
                out += struct.pack("<I", len(value)) + value
    with open(path, "wb") as f:
        f.write(bytes(out))


def int32(v):
    return struct.pack("<i", v)


def boolean(v):
    return struct.pack("<h", -1 if v else 0)


def date(d):
    return struct.pack("<ii", (d - _DAY_ONE).days + 1, 0)


def to_date(raw):
    return _DAY_ONE + datetime.timedelta(days=struct.unpack("<i", raw[:4])[0] - 1)


def date_time(dt):
    days = (dt.date() - _DAY_ONE).days + 1
    ms = ((dt.hour * 60 + dt.minute) * 60 + dt.second) * 1000 + dt.microsecond // 1000
    return struct.pack("<d", float(days * 86400000 + ms))


def to_date_time(raw):
    ms = int(struct.unpack("<d", raw)[0])
    days, ms = divmod(ms, 86400000)
    return datetime.datetime.combine(_DAY_ONE, datetime.time()) + datetime.timedelta(days=days - 1, milliseconds=ms)
