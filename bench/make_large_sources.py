#!/usr/bin/python3
"""Writes the large and hostile sources the memory runs import: small files
that expand to many cells, sheets that do not give their size, one cell far
to the right, many small contacts. The files are made here, not committed;
the writer is Python's own zipfile, independent of the readers.

  make_large_sources.py xlsx-nodim ROWS COLS OUT.xlsx
      ROWS rows of COLS numbers and texts, with no <dimension> element
  xlsx-dim ROWS COLS OUT.xlsx
      the same sheet, giving its size
  xlsx-farright ROWS OUT.xlsx
      ten columns, and one more cell at column XFD in the first row
  ods-nodecl ROWS COLS OUT.ods
      a table of ROWS rows that declares no columns
  ods-repeat ROWS COLS OUT.ods
      one row of COLS values repeated ROWS times (number-rows-repeated)
  vcf COUNT OUT.vcf
      COUNT small contacts
  vcf16 COUNT OUT.vcf
      the same contacts in UTF-16 (little-endian, with its mark)
  html-comment COUNT OUT.html [WIDTH]
      the html table, then a comment never closed as long as the table
  xml COUNT OUT.xml [WIDTH]
      COUNT element records of one field (RECORDS/RECORD/NAME)
  html COUNT OUT.html [WIDTH]
      one table: a header row and COUNT rows of one cell
  ics COUNT OUT.ics [WIDTH]
      COUNT events of one property (SUMMARY)
      (each value "Name N" filled with "x" to WIDTH characters)

Measure with import_bench (peak_rss_mb, above_table_mb), e.g.
  import_bench xlsx big.xlsx -
"""
import sys
import zipfile

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>"""


def letters(n):
    """0 -> A, 16383 -> XFD."""
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def write_xlsx(out, rows, cols, dimension, far_right=False):
    names = [letters(c) for c in range(cols)]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            last = letters(16383 if far_right else cols - 1)
            head = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
            if dimension:
                head += '<dimension ref="A1:%s%d"/>' % (last, rows + 1)
            f.write((head + "<sheetData>").encode())
            header = "".join('<c r="%s1" t="inlineStr"><is><t>F%d</t></is></c>' % (names[c], c) for c in range(cols))
            if far_right:
                header += '<c r="XFD1" t="inlineStr"><is><t>FAR</t></is></c>'
            f.write(('<row r="1">%s</row>' % header).encode())
            chunk = []
            for r in range(2, rows + 2):
                cells = "".join('<c r="%s%d"><v>%d</v></c>' % (names[c], r, (r * 7 + c) % 1000)
                                if c % 2 == 0 else
                                '<c r="%s%d" t="inlineStr"><is><t>t%d</t></is></c>' % (names[c], r, r % 100)
                                for c in range(cols))
                chunk.append('<row r="%d">%s</row>' % (r, cells))
                if len(chunk) == 1000:
                    f.write("".join(chunk).encode())
                    chunk = []
            f.write(("".join(chunk) + "</sheetData></worksheet>").encode())


ODS_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="Data">"""
ODS_TAIL = "</table:table></office:spreadsheet></office:body></office:document-content>"
ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>"""


def write_ods(out, rows, cols, repeat):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", ODS_MANIFEST)
        with z.open("content.xml", "w", force_zip64=True) as f:
            f.write(ODS_HEAD.encode())
            header = "".join('<table:table-cell office:value-type="string"><text:p>F%d</text:p></table:table-cell>' % c
                             for c in range(cols))
            f.write(("<table:table-row>%s</table:table-row>" % header).encode())
            if repeat:
                cells = "".join('<table:table-cell office:value-type="float" office:value="%d"/>' % c
                                for c in range(cols))
                f.write(('<table:table-row table:number-rows-repeated="%d">%s</table:table-row>'
                         % (rows, cells)).encode())
            else:
                chunk = []
                for r in range(rows):
                    cells = "".join('<table:table-cell office:value-type="float" office:value="%d"/>' % ((r + c) % 1000)
                                    for c in range(cols))
                    chunk.append("<table:table-row>%s</table:table-row>" % cells)
                    if len(chunk) == 1000:
                        f.write("".join(chunk).encode())
                        chunk = []
                f.write("".join(chunk).encode())
            f.write(ODS_TAIL.encode())


def write_vcf(out, count, encoding="utf-8"):
    with open(out, "w", newline="", encoding=encoding) as f:
        if encoding != "utf-8":
            f.write("\ufeff")
        for i in range(count):
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Family%d;Given%d;;;\r\nFN:Given%d Family%d\r\n"
                    "TEL;TYPE=WORK:+386 1 %07d\r\nEMAIL:person%d@example.org\r\nEND:VCARD\r\n"
                    % (i, i, i, i, i, i))


def write_lines(out, head, row, tail, count, width):
    with open(out, "w", newline="") as f:
        f.write(head)
        for start in range(0, count, 10000):
            f.write("".join(row % ("Name %d" % i).ljust(width, "x")
                            for i in range(start, min(start + 10000, count))))
        f.write(tail)


ONE_FIELD = {
    "xml": ('<?xml version="1.0" encoding="UTF-8"?>\n<RECORDS>\n',
            "<RECORD><NAME>%s</NAME></RECORD>\n", "</RECORDS>\n"),
    "html": ("<html><body><table>\n<tr><th>NAME</th></tr>\n",
             "<tr><td>%s</td></tr>\n", "</table></body></html>\n"),
    "ics": ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n",
            "BEGIN:VEVENT\r\nSUMMARY:%s\r\nEND:VEVENT\r\n", "END:VCALENDAR\r\n"),
}


def main(argv):
    shape = argv[1] if len(argv) > 1 else ""
    if shape in ("xlsx-nodim", "xlsx-dim") and len(argv) == 5:
        write_xlsx(argv[4], int(argv[2]), int(argv[3]), shape == "xlsx-dim")
    elif shape == "xlsx-farright" and len(argv) == 4:
        write_xlsx(argv[3], int(argv[2]), 10, True, far_right=True)
    elif shape in ("ods-nodecl", "ods-repeat") and len(argv) == 5:
        write_ods(argv[4], int(argv[2]), int(argv[3]), shape == "ods-repeat")
    elif shape == "vcf" and len(argv) == 4:
        write_vcf(argv[3], int(argv[2]))
    elif shape == "vcf16" and len(argv) == 4:
        write_vcf(argv[3], int(argv[2]), "utf-16-le")
    elif shape == "html-comment" and len(argv) in (4, 5):
        width = int(argv[4]) if len(argv) == 5 else 0
        head, row, tail = ONE_FIELD["html"]
        write_lines(argv[3], head, row, "</table>\n<!-- never closed ", int(argv[2]), width)
        with open(argv[3], "a", newline="") as f:
            for start in range(0, int(argv[2]), 10000):
                f.write("-" * (max(width, 8) + 20) * min(10000, int(argv[2]) - start))
    elif shape in ONE_FIELD and len(argv) in (4, 5):
        write_lines(argv[3], *ONE_FIELD[shape], int(argv[2]), int(argv[4]) if len(argv) == 5 else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
