#!/usr/bin/env python3
"""An educational reader of the vimbro text format, written from doc/format.md alone.

Clear rather than fast, and strict: it reads texts as the encoders write them (lines ending in
CR LF, or in LF, CR or CR CR LF where a channel changed them, blanks and tabs at a line's end
dropped, annex A.1 of the document); it undoes no other channel. It decodes every section,
checks each envelope line's own check, the trailer's size, XXH3-128 and name check, verifies the
repair data (its envelope lines, name lines, check lines, the slices' checks and every parity
line), joins the parts of a file, checks the whole file's XXH3-128, verifies the parity lines
across the parts, and refuses (raises Refused) what the document's section 8 says a reader
refuses. It rebuilds nothing. Where the document lets a reader choose, it chooses to refuse: a
damaged envelope line, a prelude without its header, sections of a run missing (quoted copies
included) and an empty header name refuse the whole text, where the library reports them and
goes on.

    python3 vimbro_reader.py TEXT [OUTPUT_DIR]

lists what TEXT holds and, given OUTPUT_DIR, writes each file there (exit status 1 when refused).

Needs the xxhash module (Debian: python3-xxhash).
"""

import os
import re
import sys

import xxhash

LINE_BYTES = 51
LINE_DIGITS = 68
HEADER = b"+++ZQFile: "
BEGIN = b"+++ZQBegin+++"
END = b"+++ZQEnd+++"
MARK = b"+++ZQ"
MAX_ENVELOPE_LINE = 512
MAX_PERCENT = 100


class Refused(Exception):
    """A text that the document says a reader refuses; the message says why."""


# ---- Section 3: the digits and the groups ----

def decode_line(digits, last):
    """The bytes of one body line of digits "0" to "o" (3 bytes to 4 digits, a tail group)."""
    values = []
    for c in digits:
        if not 48 <= c < 112:
            raise Refused("a body character outside '0' to 'o': %r" % chr(c))
        values.append(c - 48)
    tail = len(values) % 4
    if last and (len(values) >= LINE_DIGITS or tail == 1):
        raise Refused("a last body line of %d digits, which no encoder writes" % len(values))
    out = bytearray()
    full = len(values) - tail
    for i in range(0, full, 4):
        v = values[i] << 18 | values[i + 1] << 12 | values[i + 2] << 6 | values[i + 3]
        out += v.to_bytes(3, "big")
    if tail:
        v = 0
        for d in values[full:]:
            v = v << 6 | d
        count = tail - 1  # 2 digits: 1 byte, 3 digits: 2 bytes
        if v >> (8 * count):
            raise Refused("a tail group with more bits than its bytes hold")
        out += v.to_bytes(count, "big")
    return bytes(out)


# ---- Section 4: the envelope's grammar ----

def short_check(data):
    """The low 32 bits of XXH3-64 (seed 0)."""
    return xxhash.xxh3_64_intdigest(data) & 0xFFFFFFFF


KEY = re.compile(rb"[a-z][a-z0-9]*\Z")
VALUE = re.compile(rb"[A-Za-z0-9+:/]+\Z")
KIND = re.compile(rb"[A-Z][A-Za-z]*\Z")


class EnvelopeLine:
    def __init__(self, kind, fields, well_formed):
        self.kind = kind  # str
        self.fields = fields  # dict of str to str, in the order of the line
        self.well_formed = well_formed  # the fields keep the grammar


def parse_envelope(line):
    """An envelope line whose own check holds, or Refused (a damaged envelope line)."""
    if len(line) > MAX_ENVELOPE_LINE:
        raise Refused("an envelope line longer than %d bytes: damaged" % MAX_ENVELOPE_LINE)
    m = re.fullmatch(rb"(.*) ~([0-9a-f]{8})", line, re.S)
    if not m or short_check(m.group(1)) != int(m.group(2), 16):
        raise Refused("an envelope line whose own check fails: %r" % line[:60])
    rest = m.group(1)[len(MARK):]
    colon = rest.find(b":")
    if colon < 0 or not KIND.match(rest[:colon]):
        return EnvelopeLine(None, {}, False)  # a later version's line: its check holds
    kind = rest[:colon].decode()
    fields, well_formed, text = {}, True, rest[colon + 1:]
    while text:
        m = re.match(rb" ([^ ]*) ([^ ]*)", text)
        if not m or not KEY.match(m.group(1)) or not VALUE.match(m.group(2)):
            well_formed = False
            break
        fields[m.group(1).decode()] = m.group(2).decode()  # a key given twice: the last
        text = text[m.end():]
    return EnvelopeLine(kind, fields, well_formed)


def decimal(value):
    """A decimal field: digits, no leading zero (but 0 itself), below 2^64; None otherwise."""
    if value is None or not re.fullmatch(r"0|[1-9][0-9]{0,19}", value) or int(value) >= 2**64:
        return None
    return int(value)


def hex_field(value, digits):
    if value is None or not re.fullmatch(r"[0-9a-f]{%d}" % digits, value):
        return None
    return bytes.fromhex(value)


def place(value):
    """"I/N" with 1 <= I <= N."""
    if value is None or value.count("/") != 1:
        return None
    i, n = (decimal(v) for v in value.split("/"))
    return (i, n) if i is not None and n is not None and 1 <= i <= n else None


def percent(value):
    p = decimal(value)
    return p if p is not None and 1 <= p <= MAX_PERCENT else None


# ---- Section 7: parts ----

def part_code(parts, piece_size, pct):
    lines = piece_size // LINE_BYTES
    parity = 0 if parts < 2 or pct == 0 else -(-lines * pct // 100)
    return lines, parity


def read_part(fields):
    """The part's place (section 7.1), None when the prelude names no part, False when the
    prelude's part fields are not of a form this reader knows (a later version)."""
    if "part" not in fields:
        return None
    where = place(fields["part"])
    offsets = [k for k in ("offset", "parityoffset") if k in fields]
    p = {
        "piece_size": decimal(fields.get("piecesize")),
        "file_size": decimal(fields.get("filesize")),
        "file_xxh128": hex_field(fields.get("filexxh128"), 32),
        "percent": percent(fields["parity"]) if "parity" in fields else 0,
    }
    if where is None or len(offsets) != 1 or None in p.values() or "repair" in fields:
        return False
    p["part"], p["parts"] = where
    p["parity"] = offsets[0] == "parityoffset"
    p["offset"] = decimal(fields[offsets[0]])
    b, n, size = p["piece_size"], p["parts"], p["file_size"]
    if p["offset"] is None or b == 0 or b % LINE_BYTES or n > 2**20:
        return False
    if size == 0:
        pieces = n == 1
    else:
        pieces = n - 1 <= (size - 1) // b and size - (n - 1) * b <= b
    if not pieces:
        return False
    _, c = part_code(n, b, p["percent"])
    if not p["parity"]:
        return p if p["offset"] == (p["part"] - 1) * b else False
    return p if c > 0 and p["offset"] == (p["part"] - 1) * c * LINE_BYTES else False


# ---- Section 6: the repair data's layout, field and code ----

def up(a, b):
    return -(-a // b)


def repair_layout(size, name_length, pct):
    L = up(size, LINE_BYTES)
    P = L // 100 * pct + up(L % 100 * pct, 100)
    T = max(1, up(L, 128), up(L + P, 255))
    while up(L, T) > 128 or up(L, T) + up(P, T) > 255:
        T += 1
    k, m = up(L, T), up(P, T)
    full = 0 if m == 0 else P - (m - 1) * T
    least = 0 if m == 0 else m - (1 if full < T else 0)
    slice_lines = 16 if size > 64 * 1024 else min(max(T * least // 2, 1), 16)
    slices, parity_slices = up(L, slice_lines), up(P, slice_lines)
    return {
        "lines": L, "parity": P, "stripes": T, "rows": k, "parity_rows": m,
        "full_stripes": full, "slice_lines": slice_lines, "slices": slices,
        "parity_slices": parity_slices, "check_lines": up(slices + parity_slices, 11),
        "name_lines": up(name_length, LINE_BYTES),
    }


def gf_tables():
    power, log = [0] * 255, [0] * 256
    value = 1
    for i in range(255):
        power[i], log[value] = value, i
        value <<= 1
        if value & 0x100:
            value ^= 0x11D
    return power, log


POWER, LOG = gf_tables()


def gf_mul(a, b):
    return 0 if a == 0 or b == 0 else POWER[(LOG[a] + LOG[b]) % 255]


def gf_inv(a):
    return POWER[(255 - LOG[a]) % 255]


MULTIPLY = [bytes(gf_mul(a, b) for b in range(256)) for a in range(256)]  # MULTIPLY[a][b] = a * b


def parity_of(data_shards, parity_count):
    """The parity shards of a systematic Reed-Solomon code: shard i is the sum over j of
    data[j] / ((k + i) XOR j)."""
    k = len(data_shards)
    out = []
    for i in range(parity_count):
        shard = bytearray(LINE_BYTES)
        for j, data in enumerate(data_shards):
            products = MULTIPLY[gf_inv((k + i) ^ j)]  # the coefficient times every byte
            for b in range(LINE_BYTES):
                shard[b] ^= products[data[b]]
        out.append(bytes(shard))
    return out


def verify_repair(lines, data, name, pct):
    """The problems found in a section's repair data lines (digits, the envelope lines off):
    an empty list when it is the repair data of these bytes and this name."""
    lay = repair_layout(len(data), len(name), pct)
    count = lay["name_lines"] + lay["check_lines"] + lay["parity"]
    if len(lines) != count:
        return ["%d repair lines where the layout has %d" % (len(lines), count)]
    problems = []
    rows = []
    for n, line in enumerate(lines):
        if len(line) != LINE_DIGITS:
            problems.append("repair line %d is not 68 digits" % n)
            rows.append(bytes(LINE_BYTES))
            continue
        try:
            rows.append(decode_line(line, False))
        except Refused as e:
            problems.append("repair line %d: %s" % (n, e))
            rows.append(bytes(LINE_BYTES))
    name_rows = rows[:lay["name_lines"]]
    check_rows = rows[lay["name_lines"]:lay["name_lines"] + lay["check_lines"]]
    parity = rows[lay["name_lines"] + lay["check_lines"]:]
    padded_name = name + bytes(lay["name_lines"] * LINE_BYTES - len(name))
    if b"".join(name_rows) != padded_name:
        problems.append("the name lines are not the header name")
    # The slices' checks: the data slices', then the parity slices'.
    span = lay["slice_lines"] * LINE_BYTES
    checks = [short_check(data[i:i + span]) for i in range(0, len(data), span)]
    checks += [short_check(b"".join(parity[i:i + lay["slice_lines"]]))
               for i in range(0, len(parity), lay["slice_lines"])]
    for c, row in enumerate(check_rows):
        if int.from_bytes(row[47:], "big") != short_check(row[:47]):
            problems.append("check line %d fails its own check" % c)
        if int.from_bytes(row[:3], "big") != c:
            problems.append("check line %d carries index %d" % (c, int.from_bytes(row[:3], "big")))
        expected = (checks[c * 11:(c + 1) * 11] + [0] * 11)[:11]
        carried = [int.from_bytes(row[3 + 4 * i:7 + 4 * i], "big") for i in range(11)]
        if carried != expected:
            problems.append("check line %d: the slices' checks differ" % c)
    # Every parity line, made anew from the data lines.
    T, k = lay["stripes"], lay["rows"]
    body = data + bytes(lay["lines"] * LINE_BYTES - len(data))
    zero = bytes(LINE_BYTES)
    for s in range(T):
        m_s = 0 if lay["parity_rows"] == 0 else (
            lay["parity_rows"] if s < lay["full_stripes"] else lay["parity_rows"] - 1)
        shards = [body[(r * T + s) * LINE_BYTES:(r * T + s + 1) * LINE_BYTES] or zero for r in range(k)]
        # The code's shape is k by m (the layout's parity rows) for every stripe; a stripe with
        # m - 1 parity lines has no last one. The coefficients depend on k, i and j alone.
        for i, shard in enumerate(parity_of(shards, m_s)):
            if parity[i * T + s] != shard:
                problems.append("parity line %d differs from the data's" % (i * T + s))
    return problems


def sum26(data):
    """The two sums of "sum26": A = 1 + the bytes, B = the sum of A after each byte, mod P."""
    a, b = 1, 0
    for byte in data:
        a = (a + byte) % 67108859
        b = (b + a) % 67108859
    return a, b


def hash26(data):
    """The two hashes of "hash26": h = 1, then h = (h R + g) mod P for each group of 3 bytes
    (a last group of 1 or 2 bytes as their number)."""
    out = []
    for modulus, base in ((67108859, 33566782), (67108837, 33608765)):
        h = 1
        for i in range(0, len(data), 3):
            h = (h * base + int.from_bytes(data[i:i + 3], "big")) % modulus
        out.append(h)
    return tuple(out)


# ---- Sections 3 to 5: the text, line by line ----

class Section:
    def __init__(self):
        self.name = b""
        self.data = b""
        self.prelude = None  # the prelude's fields, when the section has one
        self.checked = False  # the trailer's size, XXH3-128 and name check held
        self.notes = []  # what was not checked, and why
        self.place = None  # (I, N) from "section I/N"
        self.part = None  # the part's place (read_part())
        self.repair_problems = None  # verify_repair()'s list, when there is repair data


def split_lines(text):
    """Physical lines without their line ends (CR LF, LF, CR or CR CR LF) and the blanks and tabs at their end."""
    return [line.rstrip(b" \t") for line in re.split(rb"\r\r\n|\r\n|\n|\r", text)]


def is_envelope_line(line):
    return line.startswith(MARK) and not line.startswith(b"+++ZQFile:") and \
        not line.startswith(BEGIN) and not line.startswith(END)


def read_text(text):
    """Every section of text, decoded and checked; raises Refused."""
    lines = split_lines(text)
    sections, at, prelude = [], 0, None
    while at < len(lines):
        line = lines[at]
        if line.startswith(HEADER) or line == HEADER.rstrip():
            section, at = read_section(lines, at, prelude)
            sections.append(section)
            prelude = None
            continue
        if prelude is not None:
            raise Refused("a prelude that no header line follows (line %d)" % at)
        if line.startswith(BEGIN):
            raise Refused("a begin line that follows no header line (line %d)" % (at + 1))
        if line.startswith(END):
            # An end marker outside a section is passed over; what follows it on its line is
            # read as a line of its own (texts joined by cat).
            if len(line) > len(END):
                lines[at] = line[len(END):]
                continue
        if is_envelope_line(line):
            env = parse_envelope(line)
            if env.kind == "Text":
                prelude = env
            elif env.kind in ("Check", "Repair", "RepairEnd"):
                raise Refused("a %s line that follows no section (line %d)" % (env.kind, at + 1))
            # Another kind whose check holds: a later version's line, passed over.
        at += 1
    if prelude is not None:
        raise Refused("a prelude that no header line follows")
    if not sections:
        raise Refused("no section in the text")
    check_runs(sections)
    return sections


def read_section(lines, at, prelude):
    s = Section()
    s.name = lines[at][len(HEADER):]
    if not s.name:
        raise Refused("a header line without a name (line %d)" % (at + 1))
    at += 1
    if at >= len(lines) or lines[at] != BEGIN:
        raise Refused("a header without its begin line (line %d)" % at)
    at += 1
    body = []
    while True:
        if at >= len(lines):
            raise Refused("the text ends before the end marker")
        line = lines[at]
        if line.startswith(END):
            if not body:
                raise Refused("the end marker right after the begin line: no body")
            if len(body[-1]) == LINE_DIGITS:
                raise Refused("a last body line of 68 digits, which no encoder writes")
            break
        if line.startswith(MARK):
            raise Refused("a marker or envelope line inside a section (line %d)" % (at + 1))
        if body and len(body[-1]) != LINE_DIGITS:
            raise Refused("a body line other than the last that is not 68 digits (line %d)" % at)
        if len(line) > LINE_DIGITS:
            raise Refused("a body line longer than 68 digits (line %d)" % (at + 1))
        body.append(line)
        at += 1
    s.data = b"".join(decode_line(d, i == len(body) - 1) for i, d in enumerate(body))
    if len(lines[at]) > len(END):
        lines[at] = lines[at][len(END):]  # texts joined by cat: the next header or prelude is here
    else:
        at += 1  # the end marker
    if prelude is None:
        s.notes.append("no envelope: the bytes are not checked")
        return s, at
    s.prelude = prelude.fields
    if not prelude.well_formed:
        s.notes.append("a prelude of a later version: not checked")
        return s, at
    s.place = place(prelude.fields.get("section"))
    s.part = read_part(prelude.fields)
    if s.part is False or ("section" in prelude.fields and s.place is None) or \
            ("repair" in prelude.fields and percent(prelude.fields["repair"]) is None):
        s.notes.append("a prelude whose fields this reader does not know: not checked")
        s.part = None
        return s, at
    check = prelude.fields.get("check")
    if check is None:
        s.notes.append("the prelude announces no check")
        return s, at
    trailer = parse_envelope(lines[at]) if at < len(lines) and is_envelope_line(lines[at]) else None
    if trailer is None or trailer.kind != "Check":
        raise Refused("the prelude announced a check, and no trailer follows the end marker")
    at += 1
    size = decimal(trailer.fields.get("size"))
    xxh128 = hex_field(trailer.fields.get("xxh128"), 32)
    name_check = hex_field(trailer.fields.get("name"), 8)
    if check != "xxh128" or not trailer.well_formed or None in (size, xxh128, name_check):
        s.notes.append("a check or trailer of a later version: not checked")
        return s, at
    if size != len(s.data):
        raise Refused("%d bytes decoded where the trailer says %d: a line lost or added"
                      % (len(s.data), size))
    if xxhash.xxh3_128_digest(s.data) != xxh128:
        raise Refused("the bytes' XXH3-128 is not the trailer's: the text was changed")
    if short_check(s.name) != int.from_bytes(name_check, "big"):
        raise Refused("the header name is not the one the trailer checks")
    for key, values in (("sum26", sum26), ("hash26", hash26)):
        if key in trailer.fields and trailer.fields[key] != "%08d/%08d" % values(s.data):
            raise Refused("the bytes' %s is not the trailer's" % key)
    s.checked = True
    if s.part is not None:
        width = max(3, len(str(s.part["parts"])))
        suffix = b".%0*d" % (width, s.part["part"]) + (b".parity" if s.part["parity"] else b"")
        if not s.name.endswith(suffix):
            raise Refused("a part whose header name does not end in %r" % suffix)
        expected = s.part["piece_size"] if not s.part["parity"] else \
            part_code(s.part["parts"], s.part["piece_size"], s.part["percent"])[1] * LINE_BYTES
        if not s.part["parity"] and s.part["part"] == s.part["parts"]:
            expected = s.part["file_size"] - s.part["offset"]
        if len(s.data) != expected:
            raise Refused("a part of %d bytes where its place says %d" % (len(s.data), expected))
    if "repair" in prelude.fields:
        pct = percent(prelude.fields["repair"])
        at = read_repair(lines, at, s, pct, size, xxh128, name_check)
    return s, at


def read_repair(lines, at, s, pct, size, xxh128, name_check):
    facts = {"percent": str(pct), "size": str(size), "xxh128": xxh128.hex(),
             "name": name_check.hex(), "namebytes": str(len(s.name))}
    if at >= len(lines) or not lines[at].startswith(b"+++ZQRepair:"):
        s.repair_problems = ["the repair data's opening line is missing"]
        return at
    try:
        opening = parse_envelope(lines[at])
    except Refused as e:
        opening, problems = None, ["the opening line: %s" % e]  # damaged on the way
    if opening is not None:
        # Its check holds: made anew for other bytes, it disagrees with the trailer.
        for key in ("size", "xxh128", "name"):
            if opening.fields.get(key) != facts[key]:
                raise Refused("repair data whose %s is not the trailer's: the bytes are not the ones it encodes" % key)
        problems = ["the opening line's %s is not the section's" % key
                    for key in ("percent", "namebytes") if opening.fields.get(key) != facts[key]]
    at += 1
    first = at
    while at < len(lines) and not lines[at].startswith(MARK):
        at += 1
    repair_lines = lines[first:at]
    if at >= len(lines) or not lines[at].startswith(b"+++ZQRepairEnd:"):
        problems.append("the repair data's closing line is missing")
    else:
        try:
            closing = parse_envelope(lines[at])
            problems += ["the closing line's %s is not the section's" % key
                         for key in facts if closing.fields.get(key) != facts[key]]
        except Refused as e:
            problems.append("the closing line: %s" % e)
        at += 1
    problems += verify_repair(repair_lines, s.data, s.name, pct)
    s.repair_problems = problems
    return at


def check_runs(sections):
    """The sections that one run wrote are all there: "section 1/N" to "section N/N" in order."""
    expected = None
    for s in sections:
        if s.place is None:
            continue
        i, n = s.place
        if expected is not None and i != expected[0]:
            raise Refused("sections of a run missing: section %d/%d where %d/%d was next"
                          % (i, n, expected[0], expected[1]))
        if expected is None and i != 1:
            raise Refused("sections of a run missing: it starts with section %d/%d" % (i, n))
        expected = (i + 1, n) if i < n else None
    if expected is not None:
        raise Refused("sections of a run missing: section %d/%d never came" % expected)


def verify_part_parity(pieces, parities, parts, piece_size, pct):
    """The problems found in the parity lines of a file's parts (section 7.2), every piece there:
    an empty list when each part's parity lines are the code's."""
    L, c = part_code(parts, piece_size, pct)
    T, G = L + c, up(parts, 255)
    problems = []
    for g in range(G):
        members = list(range(g + 1, parts + 1, G))  # index t is members[t]
        n = len(members)

        def shard(t, position):
            part = members[t]
            if position < L:
                return pieces[part][position * LINE_BYTES:(position + 1) * LINE_BYTES].ljust(LINE_BYTES, b"\0")
            return parities[part][(position - L) * LINE_BYTES:(position - L + 1) * LINE_BYTES]

        for j in range(T):
            first = j if j >= L else j + T
            holders = [(x - L) // c for x in range(first, L + n * c, T)]
            data = [shard(t, (j - t * c) % T) for t in range(n) if t not in holders]
            for t, expected in zip(holders, parity_of(data, len(holders))):
                if shard(t, (j - t * c) % T) != expected:
                    problems.append("part %d's parity line %d differs from the code's"
                                    % (members[t], (j - t * c) % T - L))
    return problems


def join_parts(sections, problems=None):
    """The files of the text: each section not a part as it is, the parts of a file joined
    (section 7); a file with a piece missing is refused (this reader rebuilds no part). When
    every part's parity lines are there, they are verified too: what is wrong with them goes to
    problems (the file is given all the same, as its XXH3-128 held)."""
    files, joins = [], {}
    for s in sections:
        if s.part is None:
            files.append((s.name, s.data))
            continue
        p = s.part
        base = s.name[:s.name.rindex(b".%0*d" % (max(3, len(str(p["parts"]))), p["part"]))]
        key = (base, p["file_size"], p["file_xxh128"], p["parts"], p["piece_size"])
        pieces, parities = joins.setdefault(key + (p["percent"],), ({}, {}))
        into = parities if p["parity"] else pieces
        if into.get(p["part"], s.data) != s.data:
            raise Refused("part %d of %r given twice with other bytes" % (p["part"], base))
        into[p["part"]] = s.data
    for (base, size, check, parts, piece_size, pct), (pieces, parities) in joins.items():
        missing = [i for i in range(1, parts + 1) if i not in pieces]
        if missing:
            raise Refused("parts %s of %r are missing (this reader rebuilds none)" % (missing, base))
        data = b"".join(pieces[i] for i in range(1, parts + 1))
        if len(data) != size or xxhash.xxh3_128_digest(data) != check:
            raise Refused("the joined parts of %r fail the file's XXH3-128" % base)
        if pct and len(parities) == parts:
            found = verify_part_parity(pieces, parities, parts, piece_size, pct)
            if problems is not None:
                problems += ["%r: %s" % (base, problem) for problem in found]
        files.append((base, data))
    return files


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        text = f.read()
    try:
        sections = read_text(text)
        parity_problems = []
        files = join_parts(sections, parity_problems)
    except Refused as e:
        print("refused: %s" % e, file=sys.stderr)
        return 1
    for s in sections:
        state = "checked" if s.checked else "not checked (%s)" % "; ".join(s.notes)
        print("section %r: %d bytes, %s" % (s.name.decode("utf-8", "replace"), len(s.data), state))
        if s.repair_problems is not None:
            print("  repair data: %s" % ("; ".join(s.repair_problems) or "verified"))
    for problem in parity_problems:
        print("parts' parity: %s" % problem)
    for name, data in files:
        if len(argv) == 3:
            # The header name's last path component only: a reader never writes outside its folder.
            target = os.path.join(argv[2], os.path.basename(name.decode("utf-8", "replace")))
            with open(target, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
