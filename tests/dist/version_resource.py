#!/usr/bin/env python3
"""Reads a PE file's version resource as Explorer's Properties do and checks
it: the fixed file version and the product name, file version, original
file name and description strings.
Usage: version_resource.py FILE VERSION [ORIGINAL_FILENAME]"""
import struct
import sys

RT_VERSION = 16


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        _, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found.append((rva, max(vsize, raw_size), raw))
    return rsrc_rva, found


def offset_of(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return raw + rva - start
    sys.exit("address 0x%x is in no section" % rva)


def entries(data, base, directory):
    named, numbered = struct.unpack_from("<12xHH", data, base + directory)
    for i in range(named + numbered):
        ident, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
        yield ident, target


def version_block(data):
    rsrc_rva, found = sections(data)
    if not rsrc_rva:
        sys.exit("no resources")
    base = offset_of(rsrc_rva, found)
    level = 0
    for ident, target in entries(data, base, 0):
        if ident == RT_VERSION:
            level = target
            break
    else:
        sys.exit("no version resource")
    # name, then language: the first of each
    while level & 0x80000000:
        level = next(entries(data, base, level & 0x7FFFFFFF))[1]
    rva, size = struct.unpack_from("<II", data, base + level)
    start = offset_of(rva, found)
    return data[start:start + size]


def align(n):
    return (n + 3) & ~3


def walk(block, strings):
    """Each node: length, value length, type, key, padding, value, children."""
    length, value_length, kind = struct.unpack_from("<HHH", block, 0)
    end = block.find(b"\0\0", 6)
    while (end - 6) % 2:
        end = block.find(b"\0\0", end + 1)
    key = block[6:end].decode("utf-16-le")
    value_at = align(end + 2)
    value_size = value_length * 2 if kind == 1 else value_length
    value = block[value_at:value_at + value_size]
    if kind == 1 and value_length:
        strings[key] = value.decode("utf-16-le").rstrip("\0")
    child = align(value_at + value_size)
    while child < length:
        child_length = struct.unpack_from("<H", block, child)[0]
        if child_length == 0:
            break
        walk(block[child:child + child_length], strings)
        child = align(child + child_length)
    return key, value


def main():
    path, version = sys.argv[1], sys.argv[2]
    original = sys.argv[3] if len(sys.argv) > 3 else "Varn_Zad1.dll"
    block = version_block(open(path, "rb").read())
    strings = {}
    key, fixed = walk(block, strings)
    if key != "VS_VERSION_INFO":
        sys.exit("version resource starts with %r" % key)
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed, 0)
    if signature != 0xFEEF04BD:
        sys.exit("no fixed file information")
    numbers = "%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16)
    failures = []
    if numbers != version:
        failures.append("fixed file version %s, expected %s" % (numbers, version))
    for name, expected in (("ProductName", "Varn_Zad1"), ("FileVersion", version),
                           ("ProductVersion", version), ("OriginalFilename", original)):
        if strings.get(name) != expected:
            failures.append("%s is %r, expected %r" % (name, strings.get(name), expected))
    if "BVE" not in strings.get("FileDescription", ""):
        failures.append("FileDescription %r does not say what it is" % strings.get("FileDescription"))
    if failures:
        sys.exit("\n".join(failures))
    print("version resource: %s %s, %s" % (strings["ProductName"], numbers,
                                            strings["FileDescription"]))


main()
