# Writes the skin container seeds byte by byte from the format's
# description (controls/core/SkinContainer.md), independent of our writer.
import struct


def entry(name, colour):
    return bytes([len(name)]) + name.encode() + struct.pack('<I', colour)


blob = b'FVSKIN' + struct.pack('<HH', 1, 2) + entry('Window', 0xE6E1D7) + entry('Highlight', 0x60D0FE)
open('two_colours.bin', 'wb').write(blob)
