#!/usr/bin/python3
"""The blob benchmark's yardstick: Python's zlib at level 6 on the same
bytes, and a check that OUT (written by runtime_bench blob) carries the
16-byte header and a zlib stream that inflates to IN.
Usage: blob_zlib_baseline.py IN OUT"""
import struct
import sys
import time
import zlib

data = open(sys.argv[1], "rb").read()
stored = open(sys.argv[2], "rb").read()
assert stored[:8] == b"PKZ#900Z", "no header"
assert struct.unpack("<i", stored[8:12])[0] == len(data), "wrong size in header"
assert zlib.decompress(stored[16:]) == data, "payload does not inflate to IN"
start = time.perf_counter()
packed = zlib.compress(data, 6)
write_s = time.perf_counter() - start
start = time.perf_counter()
assert zlib.decompress(packed) == data
read_s = time.perf_counter() - start
print("python_write_s=%.3f python_read_s=%.3f" % (write_s, read_s))
