#!/usr/bin/python3
"""Prints the numbers of an exported XML file as ElementTree and Decimal
read them: a JSON list with, for every element named TAG in document order,
the values named NAME..., each as str(Decimal(value)) (null where the row
has none), from its attributes (MODE "attr") or child elements (MODE
"elem"). A value that is not a number stops the script with its text.
read_xml_numbers.py FILE TAG MODE NAME..."""
import json
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal, InvalidOperation

path, tag, mode = sys.argv[1:4]
names = sys.argv[4:]
rows = []
for e in ET.parse(path).getroot().iter(tag):
    values = dict(e.attrib) if mode == 'attr' else {c.tag: c.text or '' for c in e}
    row = []
    for name in names:
        if name not in values:
            row.append(None)
            continue
        try:
            row.append(str(Decimal(values[name])))
        except InvalidOperation:
            sys.exit('not a number: %s=%r' % (name, values[name]))
    rows.append(row)
print(json.dumps(rows))
