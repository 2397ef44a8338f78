#!/usr/bin/python3
"""Reads the first 380 bytes of a database file with struct alone and prints its fields, one
"name=value" a line: the independent reader of the format tests."""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
print("size=%d" % len(data))
signature, header_size, version, page_size, per_extent, page_count, last_used, commits, state, encrypted = \
    struct.unpack_from("<16sHdHHiiiBB", data, 0)
print("signature=%s" % signature.decode("ascii"))
print("header_size=%d" % header_size)
print("version=%.2f" % version)
print("page_size=%d" % page_size)
print("pages_per_extent=%d" % per_extent)
print("page_count=%d" % page_count)
print("last_used_page=%d" % last_used)
print("commit_counter=%d" % commits)
print("state=%d" % state)
print("encrypted=%d" % encrypted)
print("header_reserved_zero=%d" % (data[44:76] == bytes(32)))
block_size, algorithm, reserved = struct.unpack_from("<HBB", data, 76)
print("password_block_size=%d" % block_size)
print("algorithm=%d" % algorithm)
check = data[80:336]
print("check_bytes_zero=%d" % (check == bytes(256)))
(check_crc,) = struct.unpack_from("<I", data, 336)
print("check_crc_nonzero=%d" % (check_crc != 0))
print("password_reserved_zero=%d" % (data[340:356] == bytes(16) and reserved == 0))
(lock_area_size,) = struct.unpack_from("<H", data, 356)
print("lock_area_size=%d" % lock_area_size)
print("lock_area_rest_zero=%d" % (data[358:376] == bytes(18)))
(next_object_id,) = struct.unpack_from("<i", data, 376)
print("next_object_id=%d" % next_object_id)
