#!/usr/bin/python3
"""Writes the text files another program left, which the text writer's
merge tests add rows to, into FOLDER, each one row "1,Čop,1":
  utf8.csv   UTF-8 without a mark
  cp1250.csv the 8-bit bytes of code page 1250
  be.csv     UTF-16 big-endian with its mark
make_text_merge_files.py FOLDER"""
import codecs
import os
import sys

folder = sys.argv[1]
row = '1,\u010cop,1\r\n'
for name, data in (('utf8.csv', row.encode('utf-8')), ('cp1250.csv', row.encode('cp1250')),
                   ('be.csv', codecs.BOM_UTF16_BE + row.encode('utf-16-be'))):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
