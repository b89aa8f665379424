#!/usr/bin/python3
"""Inputs of runtime_bench: a 50 MB memo (text lines with some variety, so
it compresses like real notes) and SELECT statements of about 20 KB and
1 MB whose WHERE clauses hold many criteria.
Usage: make_runtime_bench.py DIR"""
import os
import random
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(1)
words = ("order customer invoice amount paid due date note delivery warehouse stock item "
         "price discount total tax account balance ledger entry posted reviewed").split()
with open(os.path.join(out, "memo.txt"), "wb") as f:
    size = 0
    while size < 50 * 1000 * 1000:
        line = ("%d %s %.2f\n" % (rnd.randrange(10**6), " ".join(rnd.choice(words) for _ in range(12)),
                                  rnd.random() * 1000)).encode()
        f.write(line)
        size += len(line)


def statement(target):
    fields = ", ".join("t.f%d" % i for i in range(40))
    parts = ["id = :id"]
    i = 0
    while sum(len(p) for p in parts) < target:
        i += 1
        kind = i % 4
        if kind == 0:
            parts.append("f%d BETWEEN %d AND %d" % (i, i, i * 2))
        elif kind == 1:
            parts.append("name%d LIKE 'x AND y %d%%'" % (i, i))
        elif kind == 2:
            parts.append("code%d IN (%d, (%d), %d)" % (i, i, i + 1, i + 2))
        else:
            parts.append("([q%d] = N'it''s' OR d%d IS NOT NULL)" % (i, i))
    return "SELECT %s FROM [Order Details] t WHERE %s ORDER BY t.f1" % (fields, " AND ".join(parts))


for name, size in (("select_20k.sql", 20 * 1000), ("select_1m.sql", 1000 * 1000)):
    with open(os.path.join(out, name), "w") as f:
        f.write(statement(size))
