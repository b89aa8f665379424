#!/usr/bin/python3
"""Prints the records of an exported JSON file as Python's json module
reads them, with every number kept exact: a JSON list with one list per
record of [member, value] pairs in file order, a fraction or exponent as
str(Decimal(text)), an integer by its digits, null as null. A bare NaN or
Infinity, which is no JSON, stops the script.
read_json_numbers.py FILE"""
import json
import sys
from decimal import Decimal


def refuse(name):
    sys.exit('not JSON: %s' % name)


with open(sys.argv[1], encoding='utf-8-sig') as f:
    data = json.load(f, parse_float=Decimal, parse_constant=refuse)
rows = []
for item in data:
    for section, members in item.items():
        if section != 'RECORD':
            continue
        rows.append([[name, None if value is None else str(value)] for name, value in members.items()])
print(json.dumps(rows))
