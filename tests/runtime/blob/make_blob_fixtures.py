#!/usr/bin/python3
"""Writes compressed blob values with Python's zlib, independently of our
writer: the 16-byte header ("PKZ#900", "Z", signed 32-bit size, 16-bit 0,
two bytes of padding) followed by a zlib stream at level 6."""
import struct
import zlib

value = b"".join(b"Memo line %d: the quick brown fox jumps over the lazy dog.\n" % i for i in range(200))
with open("python_zlib.value", "wb") as f:
    f.write(value)
with open("python_zlib.blob", "wb") as f:
    f.write(b"PKZ#900Z" + struct.pack("<ihh", len(value), 0, 0) + zlib.compress(value, 6))
