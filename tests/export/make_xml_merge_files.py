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
  notes.xml  a user's own document, root <notes>, that holds no records
  rowset.xml a persisted ADO rowset as another program saves it: its
             schema of ID, First_Name, PRICE, BORN and NOTES (a long
             string), and one z:row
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
notes = Document()
notes.appendChild(notes.createElement('notes'))
notes.documentElement.appendChild(notes.createElement('note')).appendChild(notes.createTextNode('buy milk'))
write('notes.xml', notes.toxml(encoding='utf-8'))
columns = [('ID', "dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true' rs:maybenull='false'"),
           ('First_Name', "dt:type='string' rs:dbtype='str' dt:maxLength='40' rs:maybenull='true'"),
           ('PRICE', "dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true' rs:maybenull='true'"),
           ('BORN', "dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16' rs:scale='0' rs:precision='19' "
                    "rs:fixedlength='true' rs:maybenull='true'"),
           ('NOTES', "dt:type='string' rs:dbtype='str' dt:maxLength='2147483647' rs:long='true' rs:maybenull='true'")]
rowset = ("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
          "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
          "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
          "\txmlns:z='#RowsetSchema'>\n"
          "<s:Schema id='RowsetSchema'>\n"
          "\t<s:ElementType name='row' content='eltOnly'>\n")
for number, (name, datatype) in enumerate(columns, 1):
    rowset += ("\t\t<s:AttributeType name='%s' rs:number='%d'>\n\t\t\t<s:datatype %s/>\n\t\t</s:AttributeType>\n"
               % (name, number, datatype))
rowset += ("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n"
           "\t<z:row ID='1' First_Name='\u010cop' PRICE='1.5' BORN='1999-12-31T00:00:00' NOTES='first&#x0A;row'/>\n"
           "</rs:data>\n</xml>\n")
write('rowset.xml', rowset.encode('utf-8'))
