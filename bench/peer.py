"""The filter run written in Python, as a peer to measure posfilter against:
the input file's text goes through t1.txt and t2.txt exactly as posfilter
passes it, and the comma-joined result goes to standard output.
Usage: python3 peer.py INPUT > RESULT
"""

import re
import sys

DECIMAL = re.compile(rb"([+-]?)([0-9]+)")
HEXADECIMAL = re.compile(rb"([+-]?)(?:\$|x|X|0x|0X)([0-9A-Fa-f]+)")


def positive(token):
    """True or False for an integer, None for a token that is not one."""
    match = DECIMAL.fullmatch(token)
    if match:
        value = int(match[2])
        negative = match[1] == b"-"
        if value > (2147483648 if negative else 2147483647):
            return None
        return not negative and value > 0
    match = HEXADECIMAL.fullmatch(token)
    if match:
        bits = int(match[2], 16)
        if bits > 0xFFFFFFFF:
            return None
        if match[1] == b"-":
            bits = -bits & 0xFFFFFFFF
        return 0 < bits < 0x80000000
    return None


def main():
    with open(sys.argv[1], "rb") as source:
        text = source.read()
    with open("t1.txt", "wb") as t1:
        t1.write(text + b" ")
    with open("t1.txt", "rb") as t1:
        line = t1.read()
    with open("t2.txt", "wb") as t2:
        # The last piece follows the last space: it is never a token.
        for token in line.split(b" ")[:-1]:
            if not token:
                continue
            verdict = positive(token)
            if verdict is None:
                sys.exit(f"'{token.decode(errors='replace')}' is not a valid integer value")
            if verdict:
                t2.write(token + b"\r\n")
    with open("t2.txt", "rb") as t2:
        numbers = [number.rstrip(b"\r\n") for number in t2]
    sys.stdout.buffer.write(b",".join(numbers))


if __name__ == "__main__":
    main()
