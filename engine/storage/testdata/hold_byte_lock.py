#!/usr/bin/python3
"""Holds an open-file-description write lock on one byte of a file until killed: another
process's lock, as the storage tests need it. Prints "locked" once the lock is held."""
import fcntl
import os
import struct
import sys
import time

F_OFD_SETLK = 37
path, offset = sys.argv[1], int(sys.argv[2])
fd = os.open(path, os.O_RDWR)
# struct flock: l_type, l_whence (shorts), l_start, l_len (off_t), l_pid (int), padding
lock = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, offset, 1, 0)
fcntl.fcntl(fd, F_OFD_SETLK, lock)
# One write, so that the reader sees the whole line at once.
os.write(1, b"locked\n")
while True:
    time.sleep(60)
