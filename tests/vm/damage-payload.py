#!/usr/bin/env python3
"""Writes a copy of an installer whose compressed payload (resource 10701) has its last byte
flipped: the decoder places the files and only then finds the checksum wrong.
    damage-payload.py <installer.exe> <damaged.exe>"""
import struct
import sys

PAYLOAD = 10701


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def payload_span(data):
    pe = u32(data, 0x3C)
    sections = u16(data, pe + 6)
    optional = pe + 24
    plus = u16(data, optional) == 0x20B
    directories = optional + (112 if plus else 96)
    resource_rva = u32(data, directories + 16)
    table = optional + u16(data, pe + 20)
    spans = []
    for i in range(sections):
        s = table + i * 40
        spans.append((u32(data, s + 12), max(u32(data, s + 8), u32(data, s + 16)), u32(data, s + 20)))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address outside every section")

    root = offset(resource_rva)

    def entries(directory):
        count = u16(data, directory + 12) + u16(data, directory + 14)
        return [(u32(data, directory + 16 + i * 8), u32(data, directory + 20 + i * 8)) for i in range(count)]

    for _type, type_at in entries(root):
        if not type_at & 0x80000000:
            continue
        for name, name_at in entries(root + (type_at & 0x7FFFFFFF)):
            if name != PAYLOAD or not name_at & 0x80000000:
                continue
            _language, entry_at = entries(root + (name_at & 0x7FFFFFFF))[0]
            entry = root + entry_at
            return offset(u32(data, entry)), u32(data, entry + 4)
    raise ValueError("no resource %d" % PAYLOAD)


def main():
    data = bytearray(open(sys.argv[1], "rb").read())
    start, size = payload_span(data)
    data[start + size - 1] ^= 0xFF
    open(sys.argv[2], "wb").write(data)


if __name__ == "__main__":
    main()
