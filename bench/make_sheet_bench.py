#!/usr/bin/python3
"""Writes the sheets of the import memory benchmark, built from the formats'
record layouts (no Debian program writes these shapes):

  xlsb: ROWS rows of COLUMNS number cells (RK records, as a spreadsheet
        program stores small numbers) under a row of field names, in a
        deflated package; the sheet's dimension record is there unless
        --no-size. 1,000,000 rows of 50 cells make a 150 MB file whose sheet
        part is some 700 MB inflated.
  xls:  a plain BIFF4 worksheet without its DIMENSIONS record: field names,
        then rows of alternating texts (LABEL) and numbers (NUMBER).
  wk1, wq1: a 1-2-3 or Quattro worksheet as our writers lay it out (labels
        and NUMBER records row by row); neither format gives its size.
        With --by-columns the same cells come column by column, as some
        writers put them.

  bench/make_sheet_bench.py KIND OUT [ROWS] [COLUMNS] [--no-size] [--by-columns]

Defaults: xlsb 1,000,000 rows of 50 cells; the others 65,000 rows of 10.
"""
import struct
import sys
import zipfile


def b12(rtype, data=b""):
    head = bytes([rtype & 0xFF]) + (bytes([rtype >> 8]) if rtype > 0xFF else b"")
    n = len(data)
    while True:
        head += bytes([(n & 0x7F) | (0x80 if n > 0x7F else 0)])
        n >>= 7
        if not n:
            return head + data


def wide(s):
    raw = s.encode("utf-16-le")
    return struct.pack("<I", len(raw) // 2) + raw


def rec(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def xlsb(out, rows, columns, sized):
    row_head = struct.Struct("<I13x")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as package:
        package.writestr("xl/workbook.bin", b12(412, struct.pack("<II", 0, 1) + wide("rId1") + wide("Data")))
        with package.open("xl/worksheets/sheet1.bin", "w", force_zip64=True) as sheet:
            sheet.write(b12(385))
            if sized:
                sheet.write(b12(404, struct.pack("<IIII", 0, rows, 0, columns - 1)))
            sheet.write(b12(0, row_head.pack(0)) +
                        b"".join(b12(6, struct.pack("<II", c, 0) + wide("F%d" % (c + 1))) for c in range(columns)))
            # A cell holds its row's number times its column's.
            chunk = []
            for r in range(1, rows + 1):
                cells = [b12(2, struct.pack("<III", c, 0, ((r * (c + 1)) << 2) | 2)) for c in range(columns)]
                chunk.append(b12(0, row_head.pack(r)) + b"".join(cells))
                if len(chunk) == 10000:
                    sheet.write(b"".join(chunk))
                    chunk = []
            sheet.write(b"".join(chunk) + b12(386))


def text(r, c):
    return ("Customer %d, column %d" % (r, c)).encode("ascii")


def xls(out, rows, columns):
    label = lambda r, c, t: rec(0x0204, struct.pack("<HHHH", r, c, 0, len(t)) + t)
    with open(out, "wb") as f:
        f.write(rec(0x0409, struct.pack("<HH", 0, 0x0010)))
        f.write(b"".join(label(0, c, b"F%d" % (c + 1)) for c in range(columns)))
        for r in range(1, rows + 1):
            f.write(b"".join(label(r, c, text(r, c)) if c % 2 else rec(0x0203, struct.pack("<HHHd", r, c, 0, r * 1.25 + c))
                             for c in range(columns)))
        f.write(rec(0x000A))


def worksheet(out, rows, columns, quattro, by_columns):
    def label(r, c, t):
        length = bytes([len(t)]) if quattro else b""
        return rec(15, struct.pack("<BHH", 0, c, r) + b"'" + length + t + b"\0")

    with open(out, "wb") as f:
        f.write(rec(0, struct.pack("<H", 0x5120 if quattro else 0x0404)))
        def cell(r, c):
            if r == 0:
                return label(0, c, b"F%d" % (c + 1))
            return label(r, c, text(r, c)) if c % 2 else rec(14, struct.pack("<BHHd", 0, c, r, r * 1.25 + c))

        if by_columns:
            for c in range(columns):
                f.write(b"".join(cell(r, c) for r in range(rows + 1)))
        else:
            for r in range(rows + 1):
                f.write(b"".join(cell(r, c) for c in range(columns)))
        f.write(rec(1))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    kind, out = args[0], args[1]
    big = kind == "xlsb"
    rows = int(args[2]) if len(args) > 2 else (1000000 if big else 65000)
    columns = int(args[3]) if len(args) > 3 else (50 if big else 10)
    if kind == "xlsb":
        xlsb(out, rows, columns, "--no-size" not in sys.argv)
    elif kind == "xls":
        xls(out, rows, columns)
    else:
        worksheet(out, rows, columns, kind == "wq1", "--by-columns" in sys.argv)


if __name__ == "__main__":
    main()
