"""The Python module against the standard library's base64 and binascii on 64 MiB in memory, in
one run: each comparison's two calls interleaved (A B A B ...), the median of the pair ratios.
Prints one JSON object; bench/compare.py makes its rows. Run by the venv that holds the module."""
import base64
import binascii
import json
import random
import statistics
import sys
import time

import vimbro

PAIRS = 11
SIZE = 64 << 20


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def interleaved(ours, theirs):
    """time(theirs) / time(ours): the speed-up, with the medians of each."""
    ratios, ours_times, their_times = [], [], []
    for _ in range(PAIRS):
        a = timed(ours)
        b = timed(theirs)
        ratios.append(b / a)
        ours_times.append(a)
        their_times.append(b)
    return {"ratio": statistics.median(ratios), "ours": statistics.median(ours_times),
            "theirs": statistics.median(their_times)}


def main():
    data = random.Random(64).randbytes(SIZE)
    text = vimbro.encode(data, "big.bin")
    b64 = base64.b64encode(data)
    text_bytes = text.encode("ascii")
    [section] = vimbro.decode(text)
    if section.data != data or base64.b64decode(b64) != data:
        sys.exit("a decode gave other bytes")
    figures = {
        "encode/b64encode": interleaved(lambda: vimbro.encode(data, "big.bin"), lambda: base64.b64encode(data)),
        "encode/b2a_base64": interleaved(lambda: vimbro.encode(data, "big.bin"),
                                         lambda: binascii.b2a_base64(data, newline=False)),
        "decode/b64decode": interleaved(lambda: vimbro.decode(text), lambda: base64.b64decode(b64)),
        "decode/a2b_base64": interleaved(lambda: vimbro.decode(text), lambda: binascii.a2b_base64(b64)),
        "decode bytes/b64decode": interleaved(lambda: vimbro.decode(text_bytes),
                                              lambda: base64.b64decode(b64)),
    }
    print(json.dumps(figures))


main()
