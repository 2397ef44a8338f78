# Prints cases for the UU format, one a line: the data in hexadecimal, then the UU text made of
# binascii.b2a_uu(line, backtick=True) for each 45-byte line, each without its line break.
import binascii
import random

rng = random.Random(20261213)
lengths = list(range(0, 100)) + [134, 135, 136, 450, 451] + [rng.randrange(0, 600) for _ in range(100)]
for n in lengths:
    data = bytes(rng.randrange(256) for _ in range(n))
    text = b"".join(binascii.b2a_uu(data[i:i + 45], backtick=True).rstrip(b"\n")
                    for i in range(0, len(data), 45))
    print(data.hex() or "-", text.hex() or "-")
