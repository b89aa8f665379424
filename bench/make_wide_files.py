#!/usr/bin/env python3
"""Writes the wide files the wide-table timings read.

  make_wide_files.py csv COLUMNS ROWS OUT.csv    first row the names C1..Cn
  make_wide_files.py html COLUMNS ROWS OUT.html  one table, first row the names

Every value is a short number, so the time goes to the columns, not the
values. The timings, each on the road a host program takes:

  vtd_bench make-wide 65535 3 wide.vtd   # fields added one by one, saved
  vtd_bench load wide.vtd                # a 65,535-field table file loaded
  make_wide_files.py csv 100000 3 wide.csv
  farm-bench --timeout 300 --vs '/usr/bin/python3 bench/read_csv_baseline.py wide.csv' \
      -- build/bench/import_bench text wide.csv -
  make_wide_files.py html 1000000 3 wide.html
  import_bench html wide.html -          # the fields made by the import
"""
import sys


def rows(columns, count):
    yield ["C%d" % (c + 1) for c in range(columns)]
    for r in range(count):
        yield [str((r * 7 + c) % 1000) for c in range(columns)]


def main():
    kind, columns, count, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(out, "w", encoding="ascii", newline="") as f:
        if kind == "csv":
            for row in rows(columns, count):
                f.write(",".join(row) + "\r\n")
        elif kind == "html":
            f.write("<html><body><table>\n")
            for row in rows(columns, count):
                f.write("<tr>" + "".join("<td>%s</td>" % v for v in row) + "</tr>\n")
            f.write("</table></body></html>\n")
        else:
            sys.exit("kind must be csv or html")


if __name__ == "__main__":
    main()
