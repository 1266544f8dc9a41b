"""The Python module held to the C++ programs: its texts to vimbro-encode's, its faults to
vimbro-decode's, its pieces to its whole calls."""
import io
import os
import random

import pytest

import vimbro

SIZES = [0, 1, 2, 3, 50, 51, 52, 1000, 65543, 300001]


def data_of(size, seed=0):
    return random.Random(seed * 1000003 + size).randbytes(size)


def body_lines(text):
    """The numbers (from 1) of the body lines of a one-section text: between the begin line and
    the end marker, the last body line excluded (it may be short)."""
    lines = text.split("\r\n")
    begin = next(i for i, line in enumerate(lines) if line == "+++ZQBegin+++")
    end = next(i for i, line in enumerate(lines) if line.startswith("+++ZQEnd+++"))
    return list(range(begin + 2, end))  # 1-based: lines[begin + 1] is line begin + 2


def change_digit(text, line_number, column=7):
    lines = text.split("\r\n")
    line = lines[line_number - 1]
    replacement = "1" if line[column] != "1" else "2"
    lines[line_number - 1] = line[:column] + replacement + line[column + 1:]
    return "\r\n".join(lines)


def drop_line(text, line_number):
    lines = text.split("\r\n")
    del lines[line_number - 1]
    return "\r\n".join(lines)


@pytest.mark.parametrize("size", SIZES)
@pytest.mark.parametrize("options,tool_options", [
    ({}, []),
    ({"check": False}, ["--no-check"]),
    ({"repair": 5}, ["-r", "5"]),
    ({"repair": 40}, ["-r", "40"]),
])
def test_encode_writes_what_vimbro_encode_writes(tools, size, options, tool_options):
    data = data_of(size)
    text = vimbro.encode(data, "file.bin", **options)
    assert isinstance(text, str)
    assert text == tools.encode(data, "file.bin", *tool_options)
    [section] = vimbro.decode(text)
    assert (section.name, section.data, section.checked) == ("file.bin", data, options.get("check", True))


@pytest.mark.parametrize("name", ["caf\u00e9 r\u00e9sum\u00e9.txt", "\u65e5\u672c.bin", b"raw\xff\xfe.bin"])
def test_names_beyond_ascii_are_their_bytes(tools, name):
    data = data_of(500)
    text = vimbro.encode(data, name)
    as_bytes = name if isinstance(name, bytes) else name.encode()
    assert text == tools.encode(data, as_bytes.decode("utf-8", "surrogateescape"))
    [section] = vimbro.decode(text)
    assert section.name_bytes == as_bytes and section.data == data
    # The str of a name gives its bytes again.
    assert vimbro.encode(data, section.name) == text


@pytest.mark.parametrize("size,percent", [(5000, 5), (65543, 5), (300001, 10)])
def test_a_changed_digit_with_repair_data_is_rebuilt(size, percent):
    data = data_of(size, 1)
    text = vimbro.encode(data, "r.bin", repair=percent)
    lines = body_lines(text)
    for line_number in (lines[0], lines[len(lines) // 2], lines[-1]):
        [section] = vimbro.decode(change_digit(text, line_number))
        assert section.rebuilt and section.checked and section.data == data
        assert section.name == "r.bin"
        assert f"line {line_number:,} " in section.report


def test_a_lost_line_with_repair_data_is_rebuilt():
    data = data_of(40000, 2)
    text = vimbro.encode(data, "lost.bin", repair=5)
    [section] = vimbro.decode(drop_line(text, body_lines(text)[100]))
    assert section.rebuilt and section.data == data


def test_more_damage_than_the_repair_data_rebuilds_is_a_fault():
    damaged = beyond_repair()
    with pytest.raises(vimbro.Fault) as caught:
        vimbro.decode(damaged)
    # The check that failed, then why the repair data could not answer it.
    assert [f.kind for f in caught.value.faults] == ["checkMismatch", "notRebuilt"]
    assert caught.value.sections == []
    assert "many.bin" in caught.value.faults[1].message


def change_line(text, line_number, change):
    lines = text.split("\r\n")
    lines[line_number - 1] = change(lines[line_number - 1])
    return "\r\n".join(lines)


def double_line(text, line_number):
    lines = text.split("\r\n")
    lines.insert(line_number - 1, lines[line_number - 1])
    return "\r\n".join(lines)


def beyond_repair():
    text = vimbro.encode(data_of(20000, 3), "many.bin", repair=1)
    for line_number in body_lines(text)[10:60:2]:
        text = change_digit(text, line_number)
    return text


def damaged_texts():
    data = data_of(30000, 4)
    text = vimbro.encode(data, "d.bin")
    lines = body_lines(text)
    classic = vimbro.encode(data, "d.bin", check=False)
    return {
        "changed digit": change_digit(text, lines[40]),
        "changed digit, first line": change_digit(text, lines[0], 0),
        "lost line": drop_line(text, lines[200]),
        "doubled line": double_line(text, lines[3]),
        "bad character": change_line(text, lines[5], lambda line: "~" + line[1:]),
        "cut short": "\r\n".join(text.split("\r\n")[:lines[300]]),
        "trailer changed": text.replace("xxh128 ", "xxh128 0", 1),
        "name changed": text.replace("+++ZQFile: d.bin", "+++ZQFile: e.bin", 1),
        "classic, short line": change_line(classic, body_lines(classic)[9], lambda line: line[:-1]),
        "no section": "just a mail\r\nwith nothing in it\r\n",
        "beyond its repair data": beyond_repair(),
    }


@pytest.mark.parametrize("case", list(damaged_texts()))
def test_a_fault_is_what_vimbro_decode_reports(tools, case):
    damaged = damaged_texts()[case]
    status, messages = tools.decode_messages(damaged)
    assert status != 0 and messages, "vimbro-decode took the damaged text"
    with pytest.raises(vimbro.Fault) as caught:
        vimbro.decode(damaged)
    fault = caught.value
    assert isinstance(fault, ValueError)
    reported = [f"{f.line}: {f.message}" if f.line else f" {f.message}" for f in fault.faults]
    assert reported == messages
    assert fault.kind and fault.kind[0].islower()


def test_small_and_large_sections_come_whole():
    # decode() copies a section of up to 1 MiB out of its buffer and hands a larger one over:
    # sections on both sides of that, and after one another.
    data = [data_of(size, 13) for size in ((1 << 20) - 1, 1 << 20, 3_000_001, 5)]
    text = "".join(vimbro.encode(d, f"g{i}") for i, d in enumerate(data))
    assert [s.data for s in vimbro.decode(text)] == data
    assert [s.data for s in vimbro.decode(text.encode())] == data


def test_a_fault_leaves_the_other_sections_in_it():
    good = vimbro.encode(b"first file", "a.txt")
    bad = change_digit(vimbro.encode(data_of(3000, 5), "b.txt"), 4)
    later = vimbro.encode(b"third file", "c.txt")
    with pytest.raises(vimbro.Fault) as caught:
        vimbro.decode(good + bad + later)
    assert [(s.name, s.data) for s in caught.value.sections] == [("a.txt", b"first file"), ("c.txt", b"third file")]
    assert caught.value.kind == "checkMismatch"


def test_channels_undone_are_told():
    data = data_of(5000, 6)
    text = vimbro.encode(data, "q.bin")
    quoted = "".join("> " + line + "\n" for line in text.split("\r\n")[:-1])
    [section] = vimbro.decode(quoted)
    assert section.data == data and section.checked and section.repairs


def pieces(seq, generator, largest):
    at = 0
    while at < len(seq):
        size = generator.randint(0, largest)
        yield seq[at:at + size]
        at += size


@pytest.mark.parametrize("size,percent", [(0, 0), (1, 0), (70000, 0), (300001, 0), (70000, 5), (300001, 20)])
def test_encoder_in_pieces_of_random_sizes_is_one_call(size, percent):
    data = data_of(size, 7)
    whole = vimbro.encode(data, "p.bin", repair=percent)
    generator = random.Random(size + percent)
    for largest in (1, 7, 4096, 100000):
        if largest == 1 and size > 70000:
            continue
        encoder = vimbro.Encoder("p.bin", repair=percent, size=size if percent else None)
        text = "".join(encoder.encode(piece) for piece in pieces(data, generator, largest)) + encoder.finish()
        assert text == whole
        assert encoder.bytes_in == size


@pytest.mark.parametrize("percent", [0, 5])
def test_decoder_in_pieces_of_random_sizes_is_one_call(percent):
    data = [data_of(size, 8) for size in (0, 1, 51, 9000, 120001)]
    text = "".join(vimbro.encode(d, f"f{i}", repair=percent) for i, d in enumerate(data))
    assert [s.data for s in vimbro.decode(text)] == data
    generator = random.Random(percent)
    for largest in (3, 500, 70000):
        decoder = vimbro.Decoder()
        events = []
        for piece in pieces(text.encode(), generator, largest):
            events += decoder.feed(piece)
        events += decoder.finish()
        files, current = [], bytearray()
        for event in events:
            assert event.kind in ("start", "data", "end")
            if event.kind == "start":
                current = bytearray()
            elif event.kind == "data":
                current += event.data
            else:
                assert event.checked
                files.append(bytes(current))
        assert files == data


def test_decoder_tells_a_rebuild_and_a_fault_as_events():
    data = data_of(20000, 9)
    rebuilt = change_digit(vimbro.encode(data, "r.bin", repair=5), 10)
    broken = change_digit(vimbro.encode(data, "b.bin"), 10)
    decoder = vimbro.Decoder()
    events = decoder.feed(rebuilt[:1000]) + decoder.feed(rebuilt[1000:] + broken) + decoder.finish()
    kinds = [e.kind for e in events if e.kind != "data"]
    assert kinds == ["start", "held", "file", "start", "fault"]
    [file] = [e.file for e in events if e.kind == "file"]
    assert file.rebuilt and file.data == data
    [fault] = [e.fault for e in events if e.kind == "fault"]
    assert fault.kind == "checkMismatch" and fault.line > 0
    with pytest.raises(ValueError):
        decoder.feed("more")


def test_parts_are_joined(tools, tmp_path):
    data = data_of(50000, 10)
    source = tmp_path / "big.bin"
    source.write_bytes(data)
    import subprocess
    subprocess.run([tools.encode_program, "--part-size=10k", "-r", "20", "big.bin"], cwd=tmp_path, check=True,
                   timeout=60)
    parts = sorted(p for p in os.listdir(tmp_path) if p.endswith(".vim"))
    assert len(parts) > 3
    texts = [(tmp_path / p).read_text() for p in parts]
    [joined] = vimbro.decode("".join(reversed(texts)))
    assert joined.joined and joined.checked and joined.data == data and joined.name == "big.bin"
    # A part lost: rebuilt from the parity.
    [rebuilt] = vimbro.decode("".join(texts[:1] + texts[2:]))
    assert rebuilt.joined and rebuilt.data == data and "rebuilt" in rebuilt.report
    # Each part as it stands, without joining.
    # vimbro.open() gives the joined file, never a part's bytes as the first file's.
    (tmp_path / "all.txt").write_text("".join(texts))
    with vimbro.open(tmp_path / "all.txt") as f:
        assert f.read() == data
    sections = vimbro.decode("".join(texts), join=False)
    assert [s.name for s in sections if not s.name.endswith(".parity")] == [p[:-4] for p in parts]
    assert b"".join(s.data for s in sections if not s.name.endswith(".parity")) == data


@pytest.mark.parametrize("percent", [0, 5])
def test_open_reads_the_first_file(tmp_path, percent):
    data = data_of(2_500_000, 11)
    text = vimbro.encode(data, "o.bin", repair=percent) + vimbro.encode(b"second", "s.bin")
    path = tmp_path / "o.vim"
    path.write_text(text)
    with vimbro.open(path) as f:
        assert isinstance(f, io.BufferedReader)
        assert f.read(10) == data[:10]
        assert f.read() == data[10:]
        assert f.read() == b""
    if percent:
        path.write_text(change_digit(text, 40))
        with vimbro.open(path) as f:
            assert f.read() == data


def test_open_raises_before_the_end_of_a_damaged_file(tmp_path):
    data = data_of(2_500_000, 12)
    text = vimbro.encode(data, "o.bin")
    path = tmp_path / "o.vim"
    path.write_text(change_digit(text, body_lines(text)[-5]))
    got = bytearray()
    with vimbro.open(path) as f:
        with pytest.raises(vimbro.Fault) as caught:
            while True:
                piece = f.read(65536)
                got += piece
                assert piece, "end of file reached without the fault"
    assert caught.value.kind == "checkMismatch"
    path.write_text("nothing here\n")
    with pytest.raises(vimbro.Fault) as caught, vimbro.open(path) as f:
        f.read()
    assert caught.value.kind == "noSection"


@pytest.mark.parametrize("call,error", [
    (lambda: vimbro.encode(b"x", ""), ValueError),
    (lambda: vimbro.encode(b"x", "a\nb"), ValueError),
    (lambda: vimbro.encode(b"x", "   "), ValueError),
    (lambda: vimbro.encode(b"x", "a" * (vimbro.MAX_NAME_LENGTH + 1)), ValueError),
    (lambda: vimbro.encode(b"x", "a", repair=101), ValueError),
    (lambda: vimbro.encode(b"x", "a", repair=-1), ValueError),
    (lambda: vimbro.encode(b"x", "a", check=False, repair=5), ValueError),
    (lambda: vimbro.encode("text", "a"), TypeError),
    (lambda: vimbro.Encoder("a", repair=5), ValueError),
])
def test_misuse_is_refused(call, error):
    with pytest.raises(error):
        call()


def test_an_encoder_with_repair_data_takes_exactly_its_size():
    encoder = vimbro.Encoder("a", repair=5, size=10)
    with pytest.raises(ValueError):
        encoder.encode(b"x" * 11)
    encoder = vimbro.Encoder("a", repair=5, size=10)
    encoder.encode(b"x" * 9)
    with pytest.raises(ValueError):
        encoder.finish()
    encoder = vimbro.Encoder("a")
    encoder.finish()
    with pytest.raises(ValueError):
        encoder.encode(b"late")
