#!/usr/bin/python3
"""Writes the first sheet of an .xls file as xlrd reads it to a UTF-8 CSV
file: xls_to_csv.py IN.xls OUT.csv. Numbers as Python writes them, dates as
yyyy-mm-dd hh:mm:ss, booleans TRUE/FALSE, empty and blank cells empty; for
compare_csv.py, which holds it against our own CSV export of the table."""
import csv
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
with open(sys.argv[2], "w", encoding="utf-8", newline="") as out:
    writer = csv.writer(out)
    for r in range(sheet.nrows):
        row = []
        for cell in sheet.row(r):
            if cell.ctype == xlrd.XL_CELL_DATE:
                row.append(xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).strftime("%Y-%m-%d %H:%M:%S"))
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                row.append("TRUE" if cell.value else "FALSE")
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append(repr(cell.value))
            else:
                row.append(cell.value)
        writer.writerow(row)
