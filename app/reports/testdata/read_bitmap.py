"""Reads a bitmap file with PIL and answers questions about it, one line per question.

read_bitmap.py <file> [question ...], where a question is
  px:X:Y          the red, green and blue of one pixel
  col:X:Y1:Y2     how many pure blue and pure red pixels column X has in rows Y1..Y2
  row:Y:X1:X2     the same for row Y in columns X1..X2
The first line gives the format, the mode, the bits per pixel of the file header, the width and
the height.
"""
import sys

from PIL import Image

BLUE = (0, 0, 255)
RED = (255, 0, 0)


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        header = f.read(30)
    bits = int.from_bytes(header[28:30], "little")
    image = Image.open(path)
    print(image.format, image.mode, bits, image.size[0], image.size[1])
    pixels = image.convert("RGB").load()
    for question in sys.argv[2:]:
        kind, *numbers = question.split(":")
        numbers = [int(n) for n in numbers]
        if kind == "px":
            print(*pixels[numbers[0], numbers[1]])
            continue
        if kind == "col":
            points = [(numbers[0], y) for y in range(numbers[1], numbers[2] + 1)]
        else:
            points = [(x, numbers[0]) for x in range(numbers[1], numbers[2] + 1)]
        colours = [pixels[p] for p in points]
        print(colours.count(BLUE), colours.count(RED))


main()
