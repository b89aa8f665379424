"""Tables for the grid walk, written and read independently of the program.

  walk_table.py make PATH ROWS SEED   writes a VTD table of every field kind
                                      the editor shows, nulls among the
                                      values, and prints its rows
  walk_table.py read PATH             prints the rows of a VTD table (read by
                                      vtd.py) or of an XML rowset (read by
                                      ElementTree)
  walk_table.py text PATH             prints the rows of an exported text
                                      file (UTF-16, fields between tabs) as
                                      Python's csv module reads them

Rows are printed as one JSON list of lists, each value in one text form per
field kind (null as None), so that both formats and the walk's model compare
as equal texts.
"""
import csv
import datetime
import json
import os
import random
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vtd  # noqa: E402

FT_STRING, FT_SMALLINT, FT_WORD, FT_FLOAT, FT_CURRENCY, FT_TIME, FT_LARGEINT = 1, 2, 4, 6, 7, 10, 25

# The editable text and number come first: the walk types into them.
FIELDS = [("Name", FT_STRING, 20), ("Num", vtd.FT_INTEGER, 0), ("Small", FT_SMALLINT, 0), ("W", FT_WORD, 0),
          ("Ok", vtd.FT_BOOLEAN, 0), ("Real", FT_FLOAT, 0), ("Money", FT_CURRENCY, 0), ("Day", vtd.FT_DATE, 0),
          ("At", FT_TIME, 0), ("Stamp", vtd.FT_DATETIME, 0), ("Note", vtd.FT_MEMO, 0),
          ("Wide", vtd.FT_WIDESTRING, 20), ("Big", FT_LARGEINT, 0), ("WNote", vtd.FT_WIDEMEMO, 0),
          ("Tiny", vtd.FT_SHORTINT, 0)]


def canonical_float(value):
    return repr(float(value))


def random_value(kind, rnd, row):
    if kind == FT_STRING:
        return "r%d %s" % (row, rnd.choice(["ab", "Čeb", "x y", ""]))
    if kind == vtd.FT_INTEGER:
        return rnd.randint(-100000, 100000)
    if kind == FT_SMALLINT:
        return rnd.randint(-32768, 32767)
    if kind == FT_WORD:
        return rnd.randint(0, 65535)
    if kind == vtd.FT_BOOLEAN:
        return rnd.random() < 0.5
    if kind in (FT_FLOAT, FT_CURRENCY):
        return rnd.randint(-10 ** 6, 10 ** 6) / 4
    if kind == vtd.FT_DATE:
        return datetime.date(2000, 1, 1) + datetime.timedelta(days=rnd.randint(0, 9000))
    if kind == FT_TIME:
        return datetime.time(rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59))
    if kind == vtd.FT_DATETIME:
        return datetime.datetime(2001, 2, 3, 4, 5, 6) + datetime.timedelta(seconds=rnd.randint(0, 10 ** 8))
    if kind in (vtd.FT_MEMO,):
        return "memo %d\r\nline" % row
    if kind in (vtd.FT_WIDESTRING, vtd.FT_WIDEMEMO):
        return "ž%d ψ" % row
    if kind == FT_LARGEINT:
        return rnd.randint(-2 ** 62, 2 ** 62)
    if kind == vtd.FT_SHORTINT:
        return rnd.randint(-128, 127)
    raise ValueError(kind)


def encode(kind, value):
    if value is None:
        return None
    if kind in (FT_STRING, vtd.FT_MEMO):
        return value.encode("cp1250") or b"\0"
    if kind in (vtd.FT_WIDESTRING, vtd.FT_WIDEMEMO):
        return value.encode("utf-16-le") or b"\0\0"
    if kind == vtd.FT_INTEGER:
        return struct.pack("<i", value)
    if kind in (FT_SMALLINT, vtd.FT_SHORTINT):
        return struct.pack("<h", value)
    if kind == FT_WORD:
        return struct.pack("<H", value)
    if kind == vtd.FT_BOOLEAN:
        return vtd.boolean(value)
    if kind in (FT_FLOAT, FT_CURRENCY):
        return struct.pack("<d", value)
    if kind == vtd.FT_DATE:
        return vtd.date(value)
    if kind == FT_TIME:
        return struct.pack("<ii", ((value.hour * 60 + value.minute) * 60 + value.second) * 1000, 0)
    if kind == vtd.FT_DATETIME:
        return vtd.date_time(value)
    if kind == FT_LARGEINT:
        return struct.pack("<q", value)
    raise ValueError(kind)


def text_of(kind, value):
    """The one text form of a value, for both readers and the model."""
    if value is None:
        return None
    if kind == vtd.FT_BOOLEAN:
        return "true" if value else "false"
    if kind in (FT_FLOAT, FT_CURRENCY):
        return canonical_float(value)
    if kind == vtd.FT_DATE:
        return value.isoformat()
    if kind == FT_TIME:
        return value.strftime("%H:%M:%S")
    if kind == vtd.FT_DATETIME:
        return value.strftime("%Y-%m-%dT%H:%M:%S")
    if kind in (FT_STRING, vtd.FT_MEMO, vtd.FT_WIDESTRING, vtd.FT_WIDEMEMO):
        return value.replace("\r\n", "\n")
    return str(value)


def decode_vtd(kind, raw):
    if raw is None:
        return None
    if kind in (FT_STRING, vtd.FT_MEMO):
        return raw.rstrip(b"\0").decode("cp1250")
    if kind in (vtd.FT_WIDESTRING, vtd.FT_WIDEMEMO):
        text = raw.decode("utf-16-le")
        return text[:-1] if text.endswith("\0") else text
    if kind == vtd.FT_INTEGER:
        return struct.unpack("<i", raw)[0]
    if kind in (FT_SMALLINT, vtd.FT_SHORTINT):
        return struct.unpack("<h", raw[:2])[0]
    if kind == FT_WORD:
        return struct.unpack("<H", raw)[0]
    if kind == vtd.FT_BOOLEAN:
        return struct.unpack("<h", raw)[0] != 0
    if kind in (FT_FLOAT, FT_CURRENCY):
        return struct.unpack("<d", raw)[0]
    if kind == vtd.FT_DATE:
        return vtd.to_date(raw)
    if kind == FT_TIME:
        ms = struct.unpack("<i", raw[:4])[0]
        return (datetime.datetime(2000, 1, 1) + datetime.timedelta(milliseconds=ms)).time()
    if kind == vtd.FT_DATETIME:
        return vtd.to_date_time(raw)
    if kind == FT_LARGEINT:
        return struct.unpack("<q", raw)[0]
    raise ValueError(kind)


def decode_xml(kind, text):
    if text is None:
        return None
    if kind in (vtd.FT_INTEGER, FT_SMALLINT, FT_WORD, FT_LARGEINT, vtd.FT_SHORTINT):
        return int(text)
    if kind == vtd.FT_BOOLEAN:
        return text.lower() in ("1", "true", "-1")
    if kind in (FT_FLOAT, FT_CURRENCY):
        return float(text)
    if kind == vtd.FT_DATE:
        return datetime.date.fromisoformat(text[:10])
    if kind == FT_TIME:
        return datetime.time.fromisoformat(text[text.find("T") + 1:][:8])
    if kind == vtd.FT_DATETIME:
        return datetime.datetime.fromisoformat(text[:19])
    return text


def make(path, rows, seed):
    rnd = random.Random(seed)
    values = []
    for r in range(rows):
        # The second row is all nulls, so that every column shows a null.
        if r == 1:
            values.append([None] * len(FIELDS))
            continue
        values.append([None if rnd.random() < 0.15 else random_value(kind, rnd, r) for _, kind, _ in FIELDS])
    defs = [(name, kind, size, 0) for name, kind, size in FIELDS]
    vtd.write_vtd(path, defs, [[encode(kind, v) for (_, kind, _), v in zip(FIELDS, row)] for row in values])
    return [[text_of(kind, v) for (_, kind, _), v in zip(FIELDS, row)] for row in values]


def read(path):
    with open(path, "rb") as f:
        head = f.read(16)
    kinds = {name: kind for name, kind, _ in FIELDS}
    if head.lstrip(b"\xef\xbb\xbf").startswith(b"<"):
        root = ET.parse(path).getroot()
        names = [a.get("name") for a in root.iter("{uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882}AttributeType")]
        rows = []
        for row in root.iter("{#RowsetSchema}row"):
            rows.append([text_of(kinds[n], decode_xml(kinds[n], row.get(n))) for n in names])
        return rows
    _, defs, raw_rows = vtd.read_vtd(path)
    return [[text_of(d[1], decode_vtd(d[1], raw)) for d, raw in zip(defs, row)] for row in raw_rows]


def main():
    if sys.argv[1] == "make":
        rows = make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "text":
        with open(sys.argv[2], encoding="utf-16", newline="") as f:
            rows = list(csv.reader(f, delimiter="\t", quotechar='"'))
    else:
        rows = read(sys.argv[2])
    json.dump(rows, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
