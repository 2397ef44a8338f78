# Prints cases for the Base64 format, one a line, as hexadecimal fields:
#   data  encoding  encoding-with-junk  decoding-of-the-junk-text
# ("-" stands for an empty field.)
# The encoding and the decoding come from Python's base64 module; the junk characters are
# every byte outside the Base64 alphabet and "=", which its non-validating decoder drops.
import base64
import random

rng = random.Random(20261212)
alphabet = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
junk = bytes(b for b in range(256) if b not in alphabet)
for _ in range(400):
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 200)))
    encoded = base64.b64encode(data)
    mixed = bytearray()
    for ch in encoded:
        while rng.random() < 0.3:
            mixed.append(rng.choice(junk))
        mixed.append(ch)
    for _ in range(rng.randrange(0, 4)):
        mixed.append(rng.choice(junk))
    decoded = base64.b64decode(bytes(mixed), validate=False)
    print(*(field.hex() or "-" for field in (data, encoded, bytes(mixed), decoded)))
