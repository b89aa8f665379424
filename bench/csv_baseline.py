#!/usr/bin/python3
"""The yardstick of export_bench's text mode: Python's csv module writing the
same rows into the same bytes. Usage: csv_baseline.py OURS OUT, where OURS is
the file `export_bench text` wrote (its defaults: tab-separated, CR LF,
no qualifier; the character set told by its byte-order mark, UTF-16 LE
without the --charset option, else code page 1250).

The rows are read from OURS before the clock starts, as export_bench loads
its table before its clock starts: neither side is charged for making its
rows. Whole numbers (ID and Qty) are handed over as int, so the csv writer
turns them into text itself; every other value is handed over as the text
our export wrote for it, as Python's writer takes text and has no date or
decimal-comma format of its own (a null is the empty string). The clock
covers opening the file, writing every row in the same encoding (with the
same byte-order mark), putting it on the disk (fsync) and closing it, as
export_bench's clock covers its Execute, which puts the file on the disk
before it takes the target's name. Prints: rows=N python_csv_s=S (with the
fsync) python_unsynced_s=S (up to it) same_bytes=yes|no"""
import csv
import os
import sys
import time

ours, out = sys.argv[1], sys.argv[2]
with open(ours, "rb") as f:
    head = f.read(3)
if head[:2] == b"\xff\xfe":
    codec = "utf-16"  # Python writes FF FE and then UTF-16 LE, as ours
elif head == b"\xef\xbb\xbf":
    codec = "utf-8-sig"
else:
    codec = "cp1250"
with open(ours, encoding=codec, newline="") as f:
    rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
whole_columns = (0, 6)
for row in rows:
    for k in whole_columns:
        if k < len(row) and row[k]:
            row[k] = int(row[k])
start = time.perf_counter()
with open(out, "w", newline="", encoding=codec) as f:
    writer = csv.writer(f, delimiter="\t")
    writer.writerows(rows)
    f.flush()
    unsynced = time.perf_counter() - start
    os.fsync(f.fileno())
seconds = time.perf_counter() - start
with open(ours, "rb") as a, open(out, "rb") as b:
    same = a.read() == b.read()
print("rows=%d python_csv_s=%.3f python_unsynced_s=%.3f same_bytes=%s"
      % (len(rows), seconds, unsynced, "yes" if same else "no"))
