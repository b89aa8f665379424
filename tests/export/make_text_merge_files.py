#!/usr/bin/python3
"""Writes the text files another program left, which the text writer's
merge tests add rows to, into FOLDER, each one row "1,Čop,1":
  utf8.csv   UTF-8 without a mark
  cp1250.csv the 8-bit bytes of code page 1250
  be.csv     UTF-16 big-endian with its mark
and the files whose last line has no line break, which the merge tests
start a line after: under the titles "ID,NAME,PRICE"
  open.csv    UTF-8, the row "1,Čop,1" unended
  open_le.csv UTF-16 little-endian with its mark, the same
  open_lf.csv UTF-8, lines ended by LF alone, the last one too
and open.sql, a script for sqlite of the table t (ID, NAME, PRICE), whose
one INSERT is followed by a comment without a line break; and the files
that end with an end-of-file mark (character 26) after their last line:
  ended.csv    UTF-8, under the titles
  ended_le.csv UTF-16 little-endian with its mark, the same
  ended.sql    the script of open.sql, its comment ended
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

titled = 'ID,NAME,PRICE\r\n1,\u010cop,1'
for name, data in (('open.csv', titled.encode('utf-8')),
                   ('open_le.csv', codecs.BOM_UTF16_LE + titled.encode('utf-16-le')),
                   ('open_lf.csv', titled.replace('\r\n', '\n').encode('utf-8') + b'\n'),
                   ('open.sql', ('CREATE TABLE t (ID INTEGER, NAME VARCHAR(40), PRICE DOUBLE PRECISION);\r\n'
                                 "INSERT INTO t (ID, NAME, PRICE) VALUES (1, '\u010cop', 1);\r\n"
                                 '-- the end of the first run').encode('utf-8'))):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)

ended = 'ID,NAME,PRICE\r\n1,\u010cop,1\r\n\x1a'
script = ('CREATE TABLE t (ID INTEGER, NAME VARCHAR(40), PRICE DOUBLE PRECISION);\r\n'
          "INSERT INTO t (ID, NAME, PRICE) VALUES (1, '\u010cop', 1);\r\n-- the end of the first run\r\n\x1a")
for name, data in (('ended.csv', ended.encode('utf-8')),
                   ('ended_le.csv', codecs.BOM_UTF16_LE + ended.encode('utf-16-le')),
                   ('ended.sql', script.encode('utf-8'))):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
