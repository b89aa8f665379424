#!/usr/bin/python3
"""Writes XML rowsets as other programs' generic XML libraries write them,
into the folder given: ElementTree with its own prefixes (ns0, ns1...) in
UTF-8, UTF-16 and windows-1250, and lxml with the schema's namespace as the
default one and a comment before the root. Each holds the same two rows."""
import sys
import xml.etree.ElementTree as ET

S = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"
DT = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"
RS = "urn:schemas-microsoft-com:rowset"
Z = "#RowsetSchema"
ROWS = [{"ID": "1", "Town": "\u010cebelarska ulica 5, \u0160kofja Loka, \u017dalec"}, {"ID": "2", "Town": "Kranj"}]


def rowset(E, sub):
    root = E("xml")
    schema = sub(root, "{%s}Schema" % S, {"id": "RowsetSchema"})
    row_type = sub(schema, "{%s}ElementType" % S, {"name": "row", "content": "eltOnly"})
    for name, db_type in (("ID", None), ("Town", "str")):
        column = sub(row_type, "{%s}AttributeType" % S, {"name": name})
        datatype = {"{%s}type" % DT: "int" if name == "ID" else "string", "{%s}maxLength" % DT: "4" if name == "ID" else "60"}
        if db_type:
            datatype["{%s}dbtype" % RS] = db_type
        sub(column, "{%s}datatype" % S, datatype)
    data = sub(root, "{%s}data" % RS)
    for row in ROWS:
        sub(data, "{%s}row" % Z, row)
    return root


folder = sys.argv[1]
tree = ET.ElementTree(rowset(ET.Element, ET.SubElement))
for encoding, name in (("UTF-8", "etree_utf8.xml"), ("UTF-16", "etree_utf16.xml"), ("windows-1250", "etree_1250.xml")):
    tree.write("%s/%s" % (folder, name), encoding=encoding, xml_declaration=True)

from lxml import etree

nsmap = {None: S, "dt": DT, "rs": RS, "row": Z}
root = rowset(lambda tag: etree.Element(tag, nsmap=nsmap), etree.SubElement)
doc = etree.ElementTree(root)
root.addprevious(etree.Comment(" written by lxml "))
doc.write("%s/lxml_default_namespace.xml" % folder, encoding="UTF-8", xml_declaration=False)
