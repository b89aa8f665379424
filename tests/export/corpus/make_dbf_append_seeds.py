#!/usr/bin/python3
# Writes the seed corpus of the append's memo-file fuzz target
# (dbf_append/): the tables of ../fixtures/append (Python's dbf module) with
# their memo files, as the target takes them: a byte naming the memo file's
# kind (1: ".fpt", 0: ".dbt"), the table's length (4 bytes, little-endian),
# the table, then the memo file. Run from this folder.
import struct

FIXTURES = '../fixtures/append/'
for name, memo, kind in (('fox', 'fpt', 1), ('db3', 'dbt', 0)):
    table = open(FIXTURES + name + '.dbf', 'rb').read()
    memos = open(FIXTURES + name + '.' + memo, 'rb').read()
    with open('dbf_append/' + name, 'wb') as out:
        out.write(bytes([kind]) + struct.pack('<I', len(table)) + table + memos)
