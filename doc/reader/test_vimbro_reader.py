#!/usr/bin/env python3
"""The format's description held to the encoder, and its educational reader to both.

    test_vimbro_reader.py VIMBRO_ENCODE FORMAT_MD VIMBRO_DECODE

1. Every vector printed in FORMAT_MD is byte for byte what VIMBRO_ENCODE writes today, and the
   reader decodes it back to the vector's input.
2. Texts that VIMBRO_ENCODE writes (sizes around the line and group boundaries, 0 bytes
   included; repair data; parts with and without parity; classic sections; the shell script's
   trailer) decode with the reader to their inputs, every check holding and the repair data
   verified to its last parity line.
3. Damaged texts are refused, by the reader and by VIMBRO_DECODE alike, and damaged repair data
   and parity across parts reported.

Exit status 0 when all holds, 1 otherwise (each failure printed); 77 when the xxhash module is
missing (ctest's skip).
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

try:
    import xxhash  # noqa: F401  (the reader needs it: skip with a message without it)
except ImportError:
    print("skipped: the Python module xxhash is missing (Debian: apt-get install python3-xxhash)")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vimbro_reader as reader  # noqa: E402

failures = []
checks = [0]


def expect(condition, what):
    checks[0] += 1
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def encode(encoder, folder, args, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    run = subprocess.run([encoder] + args + [name], cwd=folder, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("%s %s: %s" % (encoder, args, run.stderr.decode(errors="replace")))
    return run.stdout


def files_of(text):
    return reader.join_parts(reader.read_text(text))


def vectors(markdown):
    """(file, input bytes, arguments, text) of every vector in the description."""
    pattern = re.compile(r'<!-- vector: file=(\S+) hex=([0-9a-f]*) args="([^"]*)" end=(crlf|none) -->\n'
                         r'[^\n]*(?:\n(?!```)[^\n]+)*\n\n```\n(.*?)\n```', re.S)
    found = []
    for m in pattern.finditer(markdown):
        lines = m.group(5).split("\n")
        text = "\r\n".join(lines) + ("\r\n" if m.group(4) == "crlf" else "")
        found.append((m.group(1), bytes.fromhex(m.group(2)), shlex.split(m.group(3)), text.encode()))
    return found


def test_vectors(encoder, folder, markdown):
    found = vectors(markdown)
    expect(len(found) == markdown.count("<!-- vector:") and len(found) >= 6,
           "every vector of the description is read (%d of %d)" % (len(found), markdown.count("<!-- vector:")))
    for name, data, args, text in found:
        written = encode(encoder, folder, args, name, data)
        expect(written == text, "vector %s %s is what vimbro-encode writes today" % (args, name))
        try:
            got = files_of(text)
        except reader.Refused as e:
            got = "refused: %s" % e
        expect(got == [(name.encode(), data)], "vector %s %s decodes to its input" % (args, name))


def test_round_trips(encoder, folder):
    # Sizes around the groups (3), a line (51), two lines, and the small-body limit of the repair
    # data's slices (65,536).
    sizes = [0, 1, 2, 3, 4, 50, 51, 52, 101, 102, 103, 1000, 65535, 65537, 70000]
    for size in sizes:
        data = os.urandom(size)
        for args in ([], ["--no-check"], ["-r", "5"], ["-r", "100"]):
            if args == ["-r", "100"] and size > 5000:
                continue
            text = encode(encoder, folder, args, "f%d" % size, data)
            sections = reader.read_text(text)
            expect([(s.name, s.data) for s in sections] == [(b"f%d" % size, data)],
                   "%d bytes with %s decode to their input" % (size, args))
            expect(all(s.checked == (args != ["--no-check"]) for s in sections),
                   "%d bytes with %s: checked as the envelope says" % (size, args))
            if args[:1] == ["-r"]:
                expect(sections[0].repair_problems == [],
                       "%d bytes with %s: repair data verified (%s)" % (size, args, sections[0].repair_problems))
    # Texts joined by cat: classic ones put the next header, or prelude, on the end marker's line.
    classic = encode(encoder, folder, ["--no-check"], "c", b"abc")
    enveloped = encode(encoder, folder, [], "e", b"xyz")
    got = [(s.name, s.data, s.checked) for s in reader.read_text(classic + classic + enveloped)]
    expect(got == [(b"c", b"abc", False), (b"c", b"abc", False), (b"e", b"xyz", True)],
           "texts joined by cat decode as their sections (%s)" % got)
    # Several sections in one run, classic and in their envelope.
    for name, data in (("x", b"first"), ("y", os.urandom(200))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    for args in ([], ["--no-check"], ["--sh"]):
        run = subprocess.run([encoder] + args + ["x", "y"], cwd=folder, capture_output=True, timeout=60)
        got = files_of(run.stdout)
        expect(got == [(b"x", b"first"), (b"y", data)], "two files with %s decode" % args)
    # The shell script's trailer: sum26 and hash26 checked by the reader.
    script = encode(encoder, folder, ["--sh"], "s", os.urandom(1234))
    expect(b" sum26 " in script and b" hash26 " in script, "the script's trailer has sum26 and hash26")
    expect(reader.read_text(script)[0].checked, "the script's text reads, sum26 and hash26 holding")
    # Parts, without and with parity (in one group, and in two: more than 255 parts), one after
    # another on standard output; the parity lines verified against the code across the parts.
    for size, args in ((3000, ["--part-size=600"]), (3000, ["--part-size=900", "-r", "20"]),
                       (3000, ["--part-size=731", "-r", "100"]), (3000, ["--part-size=1200", "-r", "7"]),
                       (15300, ["--part-size=780", "-r", "10"]), (0, ["--part-size=400"]),
                       (0, ["--part-size=800", "-r", "10"]), (40, ["--part-size=800", "-r", "10"])):
        data = os.urandom(size)
        text = encode(encoder, folder, args + ["-o", "-"], "p", data)
        sections = reader.read_text(text)
        problems = []
        expect(reader.join_parts(sections, problems) == [(b"p", data)], "parts %s join to the file" % args)
        expect(problems == [], "parts %s: parity lines verified (%s)" % (args, problems[:3]))
        parity = [s for s in sections if s.part["parity"]]
        expect(len(parity) == (len(sections) // 2 if "-r" in args else 0),
               "parts %s: a parity section for each part with -r" % args)
        if parity:
            # A byte of one part's parity lines changed: the code across the parts shows it.
            p = sections[0].part
            pieces = {s.part["part"]: s.data for s in sections if not s.part["parity"]}
            parities = {s.part["part"]: s.data for s in parity}
            last = p["parts"]
            parities[last] = bytes([parities[last][0] ^ 1]) + parities[last][1:]
            found = reader.verify_part_parity(pieces, parities, p["parts"], p["piece_size"], p["percent"])
            expect(found == ["part %d's parity line 0 differs from the code's" % last],
                   "parts %s: a parity byte changed is found (%s)" % (args, found[:3]))
    # A part given alone is a file with pieces missing: refused.
    text = encode(encoder, folder, ["--part-size=600", "-o", "-"], "p", os.urandom(3000))
    first = text[:text.index(b"+++ZQText:", 1)]
    expect(refused(lambda: files_of(first)), "a part alone is refused (pieces missing)")


def refused(call):
    try:
        call()
    except reader.Refused:
        return True
    return False


DECODER = None  # vimbro-decode's path


def decoder_accepts(text):
    """Whether vimbro-decode -c takes every section of text (exit status 0)."""
    run = subprocess.run([DECODER, "-c"], input=text, capture_output=True, timeout=60)
    return run.returncode == 0


def damaged(text, old, new):
    assert old in text, old
    return text.replace(old, new, 1)


def test_damage(encoder, folder):
    data = bytes(range(256)) * 4
    text = encode(encoder, folder, [], "d", data)
    body = text.split(b"\r\n")[3]
    changed = bytes([body[0] ^ 1]) + body[1:]
    line = text.split(b"\r\n")[5]
    cases = {
        "a body digit changed": damaged(text, body, changed),
        "a body line lost": damaged(text, body + b"\r\n", b""),
        "a body line doubled": damaged(text, body + b"\r\n", body + b"\r\n" + body + b"\r\n"),
        "a character outside the digits": damaged(text, body, b"p" + body[1:]),
        "the trailer lost": damaged(text, text.split(b"\r\n")[-2], b""),
        "the trailer's size changed, its check not": damaged(text, b"size 1024", b"size 1025"),
        "the header name changed": damaged(text, b"+++ZQFile: d\r\n", b"+++ZQFile: e\r\n"),
        "the begin line lost": damaged(text, b"+++ZQBegin+++\r\n", b""),
        "the end marker lost": damaged(text, b"+++ZQEnd+++\r\n", b""),
        "the text cut short": text[:len(text) // 2],
        "a tail group with bits beyond its byte": damaged(text, line, line[:-2] + b"o" + line[-1:]),
        "the prelude without its header": damaged(text, b"+++ZQFile: d\r\n+++ZQBegin+++\r\n", b""),
        "no section": b"hello\r\n",
    }
    expect(decoder_accepts(text), "vimbro-decode takes the text undamaged")
    for what, bad in cases.items():
        expect(refused(lambda: reader.read_text(bad)), "refused: " + what)
        # The library's decoder, through its tool, refuses it too (a differential check of what
        # the description says a reader refuses).
        expect(not decoder_accepts(bad), "vimbro-decode refuses it too: " + what)
    # A trailer of a later version (a field this reader does not know, its check made anew) is
    # read: the unknown field passed over.
    trailer = text.split(b"\r\n")[-2]
    later = trailer[:trailer.index(b" ~")] + b" future 1"
    later += b" ~%08x" % reader.short_check(later)
    sections = reader.read_text(damaged(text, trailer, later))
    expect(sections[0].checked and sections[0].data == data, "a later version's field is passed over")
    # Repair data: a parity line changed is reported; repair data for other bytes is refused.
    repaired = encode(encoder, folder, ["-r", "10"], "d", data)
    lines = repaired.split(b"\r\n")
    parity = lines[-3]
    flipped = bytes([parity[0] ^ 1]) + parity[1:]
    got = reader.read_text(damaged(repaired, parity, flipped))[0]
    expect(got.data == data and any("parity line" in p for p in got.repair_problems),
           "a parity line changed is reported (%s)" % got.repair_problems)
    opening = next(line for line in lines if line.startswith(b"+++ZQRepair:"))
    got = reader.read_text(damaged(repaired, opening, opening.replace(b"percent 10", b"percent 11")))[0]
    expect(got.checked and got.data == data and any("opening line" in p for p in got.repair_problems),
           "a damaged opening line of the repair data is reported, the section given (%s)" % got.repair_problems)
    other = encode(encoder, folder, ["-r", "10"], "d", bytes(1024))
    other_repair = other[other.index(b"+++ZQRepair:"):]
    swapped = repaired[:repaired.index(b"+++ZQRepair:")] + other_repair
    expect(refused(lambda: reader.read_text(swapped)), "refused: repair data of other bytes")


def test_worked_layouts(encoder, folder):
    """The layouts worked out in section 6.1 of the description, and the lines the encoder writes
    for them: M + C + Q digit lines between the repair data's envelope lines."""
    worked = {  # N: (L, Q, T, k, m, F, S, D, E, C), as the description gives them
        13: (1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
        70000: (1373, 69, 11, 125, 7, 3, 16, 86, 5, 9),
        5000: (99, 5, 1, 99, 5, 1, 2, 50, 3, 5),
    }
    keys = ("lines", "parity", "stripes", "rows", "parity_rows", "full_stripes", "slice_lines",
            "slices", "parity_slices", "check_lines")
    for size, values in worked.items():
        layout = reader.repair_layout(size, 4, 5)
        expect(tuple(layout[k] for k in keys) == values, "the layout of %d bytes at 5 %%" % size)
        text = encode(encoder, folder, ["-r", "5"], "abcd", os.urandom(size))
        lines = text.split(b"\r\n")
        first = next(i for i, line in enumerate(lines) if line.startswith(b"+++ZQRepair:"))
        last = next(i for i, line in enumerate(lines) if line.startswith(b"+++ZQRepairEnd:"))
        expect(last - first - 1 == 1 + values[9] + values[1],
               "%d bytes at 5 %%: M + C + Q lines of repair data (%d)" % (size, last - first - 1))


def main(argv):
    global DECODER
    encoder, markdown_path, DECODER = os.path.abspath(argv[1]), argv[2], os.path.abspath(argv[3])
    with open(markdown_path, encoding="utf-8") as f:
        markdown = f.read()
    with tempfile.TemporaryDirectory() as folder:
        test_vectors(encoder, folder, markdown)
        test_round_trips(encoder, folder)
        test_damage(encoder, folder)
        test_worked_layouts(encoder, folder)
    print("%d checks, %d failures" % (checks[0], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
