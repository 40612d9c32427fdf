#!/usr/bin/env python3
"""The benchmark's e-mails: `write FOLDER` writes a few hundred real-shaped messages with
attachments (the mail tests' shapes, made by Python's email package); `parse FOLDER RUNS` prints
the median seconds Python's email package takes to parse them all and decode every part."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "QorLibrary", "mail", "tests"))
import make_messages as mm  # noqa: E402
from email import policy  # noqa: E402
from email.parser import BytesParser  # noqa: E402


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(300):
        kind = i % 4
        if kind == 0:
            msg = mm.newsletter_with_logo_and_invoice()
        elif kind == 1:
            msg = mm.forwarded(False)
        elif kind == 2:
            msg = mm.pictures([60_000 + i, 52_000], False)
        else:
            msg, _ = mm.quoted_printable()
        mm.write(folder, "m%03d.eml" % i, msg, "\r\n" if i % 2 else "\n")


def parse(folder, runs):
    files = [open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))]
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for data in files:
            message = BytesParser(policy=policy.default).parsebytes(data)
            for part in message.walk():
                part.get_payload(decode=True)
        times.append(time.perf_counter() - start)
    print(statistics.median(times))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        parse(sys.argv[2], int(sys.argv[3]))
