#!/usr/bin/python3
"""Prints the rows of an XML rowset as ElementTree reads them
(read_xml_rowset.py FILE): one line per row, its attributes "name=value"
in the order written, joined by "|"."""
import sys
import xml.etree.ElementTree as ET

sys.stdout.reconfigure(encoding="utf-8")
for row in ET.parse(sys.argv[1]).getroot().iter("{#RowsetSchema}row"):
    print("|".join("%s=%s" % item for item in row.attrib.items()))
