#!/usr/bin/python3
"""Writes the XML documents another program left, which the XML writer's
merge tests add rows to, into FOLDER:
  bare.xml   UTF-8 without a mark or a declaration, a comment holding an end
             tag and a processing instruction after the root
  cp1250.xml declared windows-1250, "Čop" as its 8-bit bytes
  latin2.xml declared ISO-8859-2
  koi8.xml   declared KOI8-R, which the export does not write
  cut.xml    UTF-8, its root's end tag cut off
  be.xml     UTF-16 big-endian with its mark
make_xml_merge_files.py FOLDER"""
import codecs
import os
import sys
from xml.dom.minidom import Document

folder = sys.argv[1]


def document():
    doc = Document()
    root = doc.createElement('RECORDS')
    record = doc.createElement('RECORD')
    row = doc.createElement('ROW')
    row.setAttribute('ID', '1')
    row.setAttribute('First_Name', '\u010cop')
    record.appendChild(row)
    root.appendChild(record)
    doc.appendChild(root)
    doc.appendChild(doc.createComment(' end </RECORDS> '))
    doc.appendChild(doc.createProcessingInstruction('done', 'yes'))
    return doc


def write(name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


doc = document()
bare = ''.join(node.toxml() for node in doc.childNodes) + '\n'
write('bare.xml', bare.encode('utf-8'))
write('cp1250.xml', doc.toxml(encoding='windows-1250'))
write('latin2.xml', doc.toxml(encoding='ISO-8859-2'))
write('koi8.xml', doc.toxml(encoding='KOI8-R'))
write('cut.xml', bare[:bare.index('</RECORDS>')].encode('utf-8'))
write('be.xml', codecs.BOM_UTF16_BE + bare.encode('utf-16-be'))
