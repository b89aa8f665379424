#!/usr/bin/python3
"""Prints the rows of a delimited file as one JSON list, read with Python's
csv module: read_csv.py FILE CODEC [DELIMITER]. Used by the text writer
tests to prove that another reader sees the values that were exported."""
import csv
import json
import sys

path, codec = sys.argv[1], sys.argv[2]
delimiter = sys.argv[3] if len(sys.argv) > 3 else ","
if codec == "ebcdic-values":
    # An EBCDIC text file of the export: the separators, quotes and line
    # ends in ASCII, the values between them in EBCDIC (code page 37), where
    # every character is a byte from 0x40 or a control byte.
    with open(path, encoding="latin-1", newline="") as f:
        rows = [["".join(c if ord(c) < 0x40 else c.encode("latin-1").decode("cp037") for c in value)
                 for value in row] for row in csv.reader(f, delimiter=delimiter, quotechar='"')]
else:
    with open(path, encoding=codec, newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter, quotechar='"'))
print(json.dumps(rows))
