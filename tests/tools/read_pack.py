#!/usr/bin/env python3
"""Reads a data.zdr pack with nothing but the standard library's zlib and struct, as an
independent check of the engine's writer.

Prints one line per entry: index, name as hex, data size, SHA-256 of the data, separated
by tabs. With --extract DIR each entry's data is also written to DIR/<index>.bin.
Any deviation from the format is reported on stderr with exit code 1.
"""
import hashlib
import os
import struct
import sys
import zlib

HEADER = b"Zendrift Data File"
MAGIC = b"ZDRDFC"


def fail(message):
    print("read_pack: " + message, file=sys.stderr)
    sys.exit(1)


def read_pack(path):
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 24:
        fail("file of %d bytes is shorter than the 24-byte header" % len(blob))
    if blob[:18] != HEADER:
        fail("bad header text %r" % blob[:18])
    major, minor, payload_size = struct.unpack_from("<BBI", blob, 18)
    if (major, minor) != (2, 0):
        fail("version %d.%d, expected 2.0" % (major, minor))
    inflater = zlib.decompressobj()
    payload = inflater.decompress(blob[24:])
    if not inflater.eof:
        fail("zlib stream does not end")
    if inflater.unused_data:
        fail("%d bytes after the zlib stream" % len(inflater.unused_data))
    if len(payload) != payload_size:
        fail("payload is %d bytes, header says %d" % (len(payload), payload_size))

    entries = []
    offset = 0
    while offset < len(payload):
        if payload[offset:offset + 6] != MAGIC:
            fail("bad chunk magic %r at offset %d" % (payload[offset:offset + 6], offset))
        if offset + 14 > len(payload):
            fail("chunk header cut off at offset %d" % offset)
        name_length, data_length = struct.unpack_from("<II", payload, offset + 6)
        start = offset + 14
        end = start + name_length + data_length
        if end > len(payload):
            fail("chunk at offset %d runs past the payload" % offset)
        entries.append((payload[start:start + name_length], payload[start + name_length:end]))
        offset = end
    return entries


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--extract"):
        fail("usage: read_pack.py PACK [--extract DIR]")
    entries = read_pack(argv[1])
    extract = argv[3] if len(argv) == 4 else None
    if extract:
        os.makedirs(extract, exist_ok=True)
    for index, (name, data) in enumerate(entries):
        print("%d\t%s\t%d\t%s" % (index, name.hex(), len(data), hashlib.sha256(data).hexdigest()))
        if extract:
            with open(os.path.join(extract, "%d.bin" % index), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv)
