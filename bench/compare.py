"""Runs every benchmark comparison of vimbro, vimbro-encode and vimbro-decode and prints one table.

VIMBRO_KERNELS forces the library's kernel set for every program measured; a value that the
library cannot honour ends the run at once with status 2. Times are never targets on a shared machine: each comparison runs its two commands interleaved
(A B A B ...) and reports the median of the pair ratios. System calls are counted under strace
and allocations under valgrind, neither of which is ever timed.
"""
import glob
import json
import os
import platform
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

BUILD, WORK = sys.argv[1], sys.argv[2]
VIMBRO = os.path.join(BUILD, "vimbro")
DECODE = os.path.join(BUILD, "vimbro-decode")
FLOOR = os.path.join(BUILD, "bench", "vimbro_floor")
ENCODE = os.path.join(BUILD, "vimbro-encode")
CODEC_BENCH = os.path.join(BUILD, "bench", "codec_bench")
PEAK_MEMORY = os.path.join(BUILD, "bench", "peak_memory")
PAIRS = 11
MIB = 1 << 20

rows = []  # (figure, measured, target, met)


def path(name):
    return os.path.join(WORK, name)


def make_input(name, size, seed):
    # A fixed pseudo-random sequence, so the same run makes the same inputs.
    generator = random.Random(seed)
    with open(path(name), "wb") as f:
        # In pieces of 64 MiB at most, which randbytes() takes.
        left = size
        while True:
            piece = min(left, 64 * MIB)
            f.write(generator.randbytes(piece))
            left -= piece
            if left == 0:
                break
    return path(name)


def run(argv, cwd=WORK, fresh=()):
    """Runs argv; returns (seconds, exit status). The files named in fresh are removed first, not
    timed, so that every writer makes a new file rather than one replacing the file of the run
    before (the file system's cost of freeing that file would land on whoever replaces it)."""
    for name in fresh:
        if os.path.exists(path(name)):
            os.unlink(path(name))
    # The disk takes the dirty pages of the run before now, not in the middle of this one.
    os.sync()
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd).returncode
    return time.perf_counter() - start, status


# How the inputs were put in one state, said once in the output: "allowed" or why not.
drop_caches_state = None


def inputs_of(command):
    """The files of the work folder that a command reads: its words (and those of an sh -c
    script, and dd's if=) that name existing files, less the files it writes anew."""
    argv, fresh = command if isinstance(command, tuple) else (command, ())
    words = list(argv)
    if len(argv) >= 3 and argv[0] == "sh" and argv[1] == "-c":
        words = shlex.split(argv[2].replace(";", " ").replace("&&", " ").replace(">", " > "))
    found = []
    for word in words:
        word = word.split("=", 1)[1] if word.startswith("if=") else word
        for name in glob.glob(os.path.join(WORK, word)) if not os.path.isabs(word) else []:
            relative = os.path.relpath(name, WORK)
            if os.path.isfile(name) and relative not in fresh and relative not in found:
                found.append(relative)
    return found


def settle(names):
    """Puts the inputs in one state before they are timed: written to disk, dropped from the page
    cache, and read once. A file just written by small writes sits in the cache in small folios
    and reads about three times slower from it than one read in from disk by readahead's large
    ones: without this, a comparison would time one command's input as written and the other's
    as read. The pages go by posix_fadvise(DONTNEED) on each file, which needs no privilege, and
    by /proc/sys/vm/drop_caches where the machine allows that (root, outside a container)."""
    global drop_caches_state
    os.sync()
    for name in names:
        descriptor = os.open(path(name), os.O_RDONLY)
        try:
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(descriptor)
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        state = "allowed"
    except OSError as error:
        state = f"refused ({error.strerror}): each input dropped by posix_fadvise alone"
    if drop_caches_state is None:
        drop_caches_state = state
        print(f"  inputs before each comparison: synced, dropped from the page cache (drop_caches {state}), "
              "read once", file=sys.stderr, flush=True)
    for name in names:
        with open(path(name), "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def peak_memory(argv, runs=9, feeder_command=None):
    """Peak resident memory of argv in KiB: the median of several runs, as the kernel's count of
    mapped library pages moves by about 100 KiB either way from one run to the next. With
    feeder_command (a shell command), argv reads its output from a pipe; only argv is measured."""
    peaks = []
    for _ in range(runs):
        feeder = None
        if feeder_command is not None:
            feeder = subprocess.Popen(["sh", "-c", feeder_command], stdout=subprocess.PIPE, cwd=WORK)
        out = subprocess.run([PEAK_MEMORY] + argv, cwd=WORK, capture_output=True, text=True,
                             stdin=feeder.stdout if feeder else None).stdout
        if feeder:
            feeder.stdout.close()
            feeder.wait()
        peaks.append(int(out.split()[-1]))
    return statistics.median(peaks)


def peak_heap(argv, feeder_command=None):
    """Peak heap of argv in KiB, by valgrind's massif: exact and the same from run to run, where
    the resident size moves by some 100 KiB with the kernel's count of library pages."""
    out_file = path("massif.out")
    feeder = subprocess.Popen(["sh", "-c", feeder_command], stdout=subprocess.PIPE, cwd=WORK) if feeder_command else None
    subprocess.run(["valgrind", "--tool=massif", f"--massif-out-file={out_file}"] + argv, cwd=WORK,
                   stdin=feeder.stdout if feeder else subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if feeder:
        feeder.stdout.close()
        feeder.wait()
    peak = 0
    with open(out_file) as f:
        snapshot = {}
        for line in f:
            key, _, value = line.strip().partition("=")
            if key in ("mem_heap_B", "mem_heap_extra_B"):
                snapshot[key] = int(value)
                if len(snapshot) == 2:
                    peak = max(peak, sum(snapshot.values()))
                    snapshot = {}
    return peak / 1024


def memory_rows(tool, small_label, small_argv, large_label, large_argv, feeder_command):
    """Peak heap (the target) and peak resident size (for information) of a small input from a
    file against a large one from a pipe."""
    small = peak_heap(small_argv)
    large = peak_heap(large_argv, feeder_command)
    add(f"{tool} peak heap (massif), {small_label} / {large_label}", f"{small:.1f} KiB / {large:.1f} KiB",
        "within 64 KiB", abs(large - small) <= 64)
    small = peak_memory(small_argv)
    large = peak_memory(large_argv, feeder_command=feeder_command)
    add(f"{tool} peak resident size (median of 9), {small_label} / {large_label}", f"{small} KiB / {large} KiB",
        "information", True)


def interleaved_ratio(a, b, pairs=PAIRS):
    """Median of time(a) / time(b) over interleaved pairs, and the medians of each. a and b are
    argument lists, or (argument list, files to remove before each run)."""
    def timed(command):
        argv, fresh = command if isinstance(command, tuple) else (command, ())
        return run(argv, fresh=fresh)[0]

    settle(inputs_of(a) + [name for name in inputs_of(b) if name not in inputs_of(a)])
    ratios, times_a, times_b = [], [], []
    for _ in range(pairs):
        ta = timed(a)
        tb = timed(b)
        ratios.append(ta / tb)
        times_a.append(ta)
        times_b.append(tb)
    return statistics.median(ratios), statistics.median(times_a), statistics.median(times_b)


def syscalls(argv):
    """Number of system calls of argv, by strace -c -f."""
    out = subprocess.run(["strace", "-c", "-f", "-o", path("strace.txt")] + argv, cwd=WORK,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path("strace.txt")) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    raise RuntimeError("no strace total")


def allocations(argv):
    """Heap allocations of argv, from valgrind's heap summary."""
    out = subprocess.run(["valgrind", "--tool=memcheck"] + argv, cwd=WORK,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    match = re.search(r"total heap usage: ([\d,]+) allocs", out)
    return int(match.group(1).replace(",", ""))


def specified_calls(n):
    """System calls of the encoding loop for n input bytes: reads, group writes, line ends, dots,
    the tail group and the end marker."""
    groups = n // 3
    full_lines = groups // 17
    reads = groups + 1
    writes = groups + full_lines + (1 if n % 3 else 0) + 1
    dots = full_lines + 1
    return reads + writes + dots


def add(figure, measured, target, met):
    rows.append((figure, measured, target, "yes" if met else "NO"))
    print(f"  {figure}: {measured}", file=sys.stderr, flush=True)


def encoder_figures():
    two = make_input("two.bin", 2 * MIB, 2)
    run([VIMBRO, "two.bin", "two.vim"])
    run([FLOOR, "two.bin", "two.floor"])
    same = open(path("two.vim"), "rb").read() == open(path("two.floor"), "rb").read()
    add("floor program writes vimbro's bytes (2 MiB)", "identical" if same else "DIFFERENT", "identical", same)

    ratio, t_vimbro, t_floor = interleaved_ratio([VIMBRO, "two.bin", "two.vim"], [FLOOR, "two.bin", "two.floor"])
    add("vimbro / floor program, 2 MiB to a file", f"{ratio:.3f} ({t_vimbro:.2f} s / {t_floor:.2f} s)",
        "<= 1.05", ratio <= 1.05)

    make_input("empty.bin", 0, 0)
    # Both outputs exist before they are counted, so both runs take the same way through create.
    run([VIMBRO, "empty.bin", "empty.vim"])
    base = syscalls([VIMBRO, "empty.bin", "empty.vim"])
    total = syscalls([VIMBRO, "two.bin", "two.vim"])
    per_mib = (total - base) / 2
    expected = (specified_calls(2 * MIB) - specified_calls(0)) / 2
    add("system calls per MiB beyond start-up", f"{per_mib:,.0f} (specified {expected:,.0f})",
        "= specified", per_mib == expected)
    floor_total = syscalls([FLOOR, "two.bin", "two.floor"])
    add("system calls, vimbro / floor program, 2 MiB", f"{total:,} / {floor_total:,}", "equal",
        total == floor_total)

    make_input("kib.bin", 1024, 3)
    make_input("mib.bin", MIB, 4)
    small = allocations([VIMBRO, "kib.bin", "kib.vim"])
    large = allocations([VIMBRO, "mib.bin", "mib.vim"])
    add("heap allocations, 1 KiB / 1 MiB input", f"{small} / {large}", "equal", small == large)

    make_input("quarter.bin", 256 * 1024, 5)
    make_input("four.bin", 4 * MIB, 6)
    # Heap under massif on inputs small enough for its pace; resident size on the larger pair.
    small = peak_heap([VIMBRO, "quarter.bin", "quarter.vim"])
    large = peak_heap([VIMBRO, "two.bin", "two.vim"])
    add("vimbro peak heap (massif), 256 KiB / 2 MiB input", f"{small:.1f} KiB / {large:.1f} KiB", "within 64 KiB",
        abs(large - small) <= 64)
    peak_small = peak_memory([VIMBRO, "quarter.bin", "quarter.vim"])
    peak_large = peak_memory([VIMBRO, "four.bin", "four.vim"])
    add("vimbro peak resident size (median of 9), 256 KiB / 4 MiB input", f"{peak_small} KiB / {peak_large} KiB",
        "information", True)

    # What the unbuffered I/O costs: the same input through the system's buffered base64.
    ratio, t_vimbro, t_base64 = interleaved_ratio([VIMBRO, "two.bin", "two.vim"],
                                                  ["sh", "-c", "base64 two.bin > two.b64"])
    rate = 2 / t_vimbro
    add("vimbro / base64 encoding, 2 MiB (cost of the specified I/O)",
        f"{ratio:.0f} ({t_vimbro:.2f} s / {t_base64:.3f} s); vimbro {rate:.2f} MiB/s", "information", True)


def speedup_rows(tool, label, ours, peers, target):
    """One row per peer: time(peer) / time(ours), interleaved."""
    for name, peer in peers.items():
        ratio, t_peer, t_ours = interleaved_ratio(peer, ours)
        add(f"{tool} speed-up over {name}, 64 MiB {label}", f"{ratio:.2f}x (ours {t_ours:.3f} s, {name} {t_peer:.3f} s)",
            f">= {target}", ratio >= target)


def floor_row(tool, label, ours, floor, target):
    ratio, t_ours, t_floor = interleaved_ratio(ours, floor)
    add(f"{tool} {label}", f"{ratio:.3f} ({t_ours:.3f} s / {t_floor:.3f} s)", f"<= {target}", ratio <= target)


def progress_row(tool, without, with_progress):
    """--progress against the same run without it, file to file: the clock is read every few
    blocks, so both should take the same time."""
    ratio, t_with, t_without = interleaved_ratio(with_progress, without)
    add(f"{tool} with / without --progress, 64 MiB file to file", f"{ratio:.3f} ({t_with:.3f} s / {t_without:.3f} s)",
        "<= 1.05", ratio <= 1.05)


def encode_tool_figures():
    """vimbro-encode: vimbro's bytes, its speed against copying and the system's encoders,
    constant memory."""
    subprocess.run([ENCODE, "--no-check", "-f", "-o", "two.enc", "two.bin"], cwd=WORK, check=True)
    same = open(path("two.vim"), "rb").read() == open(path("two.enc"), "rb").read()
    add("vimbro-encode --no-check writes vimbro's bytes (2 MiB)", "identical" if same else "DIFFERENT", "identical",
        same)

    make_input("big.bin", 64 * MIB, 64)
    subprocess.run([ENCODE, "-f", "-o", "big.vim", "big.bin"], cwd=WORK, check=True)
    ours_file = ([ENCODE, "-o", "big.enc", "big.bin"], ["big.enc"])
    ours_null = [ENCODE, "-o", "/dev/null", "big.bin"]
    floor_row("vimbro-encode", "64 MiB file to file / dd bs=64K copying a file of the output's size", ours_file,
              (["dd", "if=big.vim", "of=copy.vim", "bs=64K"], ["copy.vim"]), 1.05)
    speedup_rows("vimbro-encode", "file to file", ours_file,
                 {"base64": (["sh", "-c", "base64 big.bin > big.b64"], ["big.b64"]),
                  "uuencode": (["sh", "-c", "uuencode big.bin big.bin > big.uu"], ["big.uu"])}, 2.5)
    floor_row("vimbro-encode", "64 MiB to /dev/null / dd bs=64K reading its input to /dev/null", ours_null,
              ["dd", "if=big.bin", "of=/dev/null", "bs=64K"], 1.3)
    speedup_rows("vimbro-encode", "to /dev/null", ours_null,
                 {"base64": ["sh", "-c", "base64 big.bin > /dev/null"]}, 5)

    progress_row("vimbro-encode", ours_file, (ours_file[0][:1] + ["--progress"] + ours_file[0][1:], ours_file[1]))
    # What the envelope costs: the check value over every byte, and its two lines.
    classic_file = ([ENCODE, "--no-check", "-o", "big.enc", "big.bin"], ["big.enc"])
    ratio, t_checked, t_classic = interleaved_ratio(ours_file, classic_file)
    add("vimbro-encode, 64 MiB file to file, in the envelope / --no-check",
        f"{ratio:.3f} ({t_checked:.3f} s / {t_classic:.3f} s)", "<= 1.03", ratio <= 1.03)

    # Constant memory: a 4 MiB file against 1 GiB through a pipe.
    make_input("mid.bin", 4 * MIB, 65)
    memory_rows("vimbro-encode", "4 MiB file", [ENCODE, "-f", "-o", "/dev/null", "mid.bin"],
                "1 GiB from a pipe", [ENCODE, "-n", "big", "-o", "/dev/null"], f"head -c {1 << 30} /dev/zero")


def decoder_figures():
    subprocess.run(["sh", "-c", "base64 big.bin > big.b64"], cwd=WORK, check=True)
    subprocess.run(["sh", "-c", "uuencode big.bin big.bin > big.uu"], cwd=WORK, check=True)

    ours_file = ([DECODE, "-o", "out.vimbro", "big.vim"], ["out.vimbro"])
    ours_null = [DECODE, "-o", "/dev/null", "big.vim"]
    run(ours_file[0], fresh=ours_file[1])
    correct = open(path("out.vimbro"), "rb").read() == open(path("big.bin"), "rb").read()
    add("vimbro-decode gives back the 64 MiB", "identical" if correct else "DIFFERENT", "identical", correct)

    floor_row("vimbro-decode", "64 MiB file to file / dd bs=64K copying its input", ours_file,
              (["dd", "if=big.vim", "of=copy.vim", "bs=64K"], ["copy.vim"]), 1.05)
    floor_row("vimbro-decode", "64 MiB to /dev/null / dd bs=64K reading its input to /dev/null", ours_null,
              ["dd", "if=big.vim", "of=/dev/null", "bs=64K"], 1.3)
    progress_row("vimbro-decode", ours_file, (ours_file[0][:1] + ["--progress"] + ours_file[0][1:], ours_file[1]))
    # What checking costs: the same file from a text in its envelope and from the classic text.
    subprocess.run([ENCODE, "--no-check", "-f", "-o", "classic.vim", "big.bin"], cwd=WORK, check=True)
    ratio, t_checked, t_classic = interleaved_ratio(ours_file, ([DECODE, "-o", "out.vimbro", "classic.vim"],
                                                                ["out.vimbro"]))
    add("vimbro-decode, 64 MiB file to file, a text in its envelope (checked) / the classic text",
        f"{ratio:.3f} ({t_checked:.3f} s / {t_classic:.3f} s)", "<= 1.03", ratio <= 1.03)
    speedup_rows("vimbro-decode", "file to file", ours_file,
                 {"base64 -d": (["sh", "-c", "base64 -d big.b64 > out.b64"], ["out.b64"]),
                  "uudecode": (["uudecode", "-o", "out.uu", "big.uu"], ["out.uu"])}, 1.5)
    speedup_rows("vimbro-decode", "to /dev/null", ours_null,
                 {"base64 -d": ["sh", "-c", "base64 -d big.b64 > /dev/null"],
                  "uudecode": ["uudecode", "-o", "/dev/null", "big.uu"]}, 3.0)

    # Constant memory: the text of 4 MiB from a file against 1 GiB of text through a pipe.
    subprocess.run([ENCODE, "-f", "-o", "mid.vim", "mid.bin"], cwd=WORK, check=True)
    memory_rows("vimbro-decode", "text of 4 MiB from a file", [DECODE, "-o", "/dev/null", "mid.vim"],
                "1 GiB of text from a pipe", [DECODE, "-o", "/dev/null"],
                f"head -c {(1 << 30) // 70 * 51} /dev/zero | {ENCODE} -n big")


def damaged_copy(source, target, runs, run_length, first_at):
    """Copies the text at source to target with runs of run_length lines lost, spread evenly over
    the lines from first_at on: the damage of `runs` blocks of par2's size."""
    with open(path(source), "rb") as f:
        lines = f.read().split(b"\r\n")
    span = (len(lines) - first_at) // runs
    for i in reversed(range(runs)):
        at = first_at + i * span + span // 2
        del lines[at:at + run_length]
    with open(path(target), "wb") as f:
        f.write(b"\r\n".join(lines))


def repair_figures():
    """Repair data against par2 (par2cmdline) on the same 64 MiB at 5 %, both with one thread:
    making the protected text, and rebuilding damage of 2 % of par2's blocks."""
    if shutil.which("par2") is None:
        add("repair data against par2", "par2 is not installed (apt-get install par2)", "5x", False)
        return
    ours_make = ([ENCODE, "-r", "5", "-o", "big5.vim", "big.bin"], ["big5.vim"])
    plain = ([ENCODE, "-o", "big.enc", "big.bin"], ["big.enc"])
    shutil.copyfile(path("big.bin"), path("p.bin"))
    # par2 will not replace its files: they go first, inside the timed command (a few ms).
    par2_make = (["sh", "-c", f"rm -f p*.par2 && par2 create -q -q -t1 -r5 p.par2 p.bin > /dev/null && "
                              f"{ENCODE} -o big.enc p.bin"], ["big.enc"])
    ratio, t_ours, t_par2 = interleaved_ratio(ours_make, par2_make)
    add("vimbro-encode -r 5, 64 MiB file to file / par2 create -r5 -t1 + vimbro-encode",
        f"{ratio:.3f} ({t_ours:.3f} s / {t_par2:.3f} s)", "<= 0.2 (5x faster)", ratio <= 0.2)
    ratio, t_ours, t_plain = interleaved_ratio(ours_make, plain)
    add("vimbro-encode -r 5 / without repair data, 64 MiB file to file",
        f"{ratio:.3f} ({t_ours:.3f} s / {t_plain:.3f} s)", "<= 2.0 (half the speed)", ratio <= 2.0)
    sizes = os.path.getsize(path("big5.vim")) / os.path.getsize(path("big.vim"))
    add("text with -r 5 / without", f"{sizes:.4f}", "<= 1.06", sizes <= 1.06)

    # 2 % of par2's 2,000 blocks damaged: a byte changed in 40 blocks spread over the file; for
    # ours, 40 runs of the lines that hold a block's bytes lost, spread over the body.
    size = os.path.getsize(path("big.bin"))
    block = (size // 2000 + 3) // 4 * 4
    data = bytearray(open(path("big.bin"), "rb").read())
    for i in range(40):
        data[(i * 50 + 25) * block] ^= 1
    with open(path("p_damaged.bin"), "wb") as f:
        f.write(data)
    subprocess.run(["sh", "-c", "rm -f p*.par2 && par2 create -q -q -t1 -r5 p.par2 p.bin > /dev/null"], cwd=WORK,
                   check=True)
    damaged_copy("big5.vim", "big5_damaged.vim", 40, block // 51, 3)
    ours_repair = ([DECODE, "-o", "out5.bin", "big5_damaged.vim"], ["out5.bin"])
    par2_repair = (["sh", "-c", "cp p_damaged.bin p.bin && par2 repair -q -q -t1 p.par2 > /dev/null"], ["p.bin.1"])
    run(ours_repair[0], fresh=ours_repair[1])
    rebuilt = open(path("out5.bin"), "rb").read() == open(path("big.bin"), "rb").read()
    add("vimbro-decode rebuilds the 64 MiB from 40 runs of lost lines (2 % of the body)",
        "identical" if rebuilt else "DIFFERENT", "identical", rebuilt)
    ratio, t_ours, t_par2 = interleaved_ratio(ours_repair, par2_repair)
    add("vimbro-decode rebuilding 2 % of 64 MiB / cp + par2 repair -t1 of 2 % of its blocks",
        f"{ratio:.3f} ({t_ours:.3f} s / {t_par2:.3f} s)", "<= 0.2 (5x faster)", ratio <= 0.2)

    # Memory: 1 GiB with 5 % repair data, damaged as above, rebuilt.
    make_input("huge.bin", 1 << 30, 1024)
    subprocess.run([ENCODE, "-r", "5", "-f", "-o", "huge.vim", "huge.bin"], cwd=WORK, check=True)
    damaged_copy("huge.vim", "huge_damaged.vim", 40, (1 << 30) // 2000 // 51, 3)
    os.unlink(path("huge.vim"))
    peak = peak_memory([DECODE, "-f", "-o", "huge.out", "huge_damaged.vim"], runs=1)
    rebuilt = open(path("huge.out"), "rb").read() == open(path("huge.bin"), "rb").read()
    add("vimbro-decode rebuilding 1 GiB with 5 % repair data (40 runs lost): peak resident size",
        f"{peak} KiB ({'identical' if rebuilt else 'DIFFERENT'})", "<= 65536 KiB, identical",
        peak <= 65536 and rebuilt)
    for name in ("huge.bin", "huge_damaged.vim", "huge.out"):
        os.unlink(path(name))


def parts_figures():
    """A file in parts: splitting against split(1) and vimbro-encode of each piece, joining
    against vimbro-decode of each piece and cat, on 64 MiB in parts of 1 MiB; and the peak
    resident size of both for 1 GiB, a part lost and rebuilt from 5 % parity."""
    ours_split = (["sh", "-c", f"rm -rf parts && mkdir parts && {ENCODE} --part-size=1M -o parts big.bin"], ())
    run(ours_split[0])
    with open(path("parts/big.bin.001.vim")) as f:
        piece = re.search(r" piecesize (\d+) ", f.readline()).group(1)
    by_piece = (["sh", "-c", f"rm -rf pieces && mkdir pieces && cd pieces && split -b {piece} -a 3 -d ../big.bin big.bin. && "
                             f"for f in big.bin.*; do {ENCODE} -o $f.vim $f; done"], ())
    ratio, t_ours, t_theirs = interleaved_ratio(ours_split, by_piece)
    add("vimbro-encode --part-size=1M, 64 MiB / split + vimbro-encode of each piece",
        f"{ratio:.3f} ({t_ours:.3f} s / {t_theirs:.3f} s)", "<= 1.0", ratio <= 1.0)
    ours_join = (["sh", "-c", f"{DECODE} -o joined.bin parts/*.vim"], ["joined.bin"])
    by_piece = (["sh", "-c", f"rm -rf decoded && mkdir decoded && cd decoded && {DECODE} --no-join ../parts/*.vim && "
                             "cat big.bin.[0-9]* > ../joined.bin"], ["joined.bin"])
    ratio, t_ours, t_theirs = interleaved_ratio(ours_join, by_piece)
    same = open(path("joined.bin"), "rb").read() == open(path("big.bin"), "rb").read()
    add("vimbro-decode joining the 64 MiB / vimbro-decode --no-join of each piece + cat",
        f"{ratio:.3f} ({t_ours:.3f} s / {t_theirs:.3f} s, {'identical' if same else 'DIFFERENT'})",
        "information (the join writes a scratch file, then the file)", same)
    make_input("huge.bin", 1 << 30, 1024)
    split_peak = peak_memory(["sh", "-c", f"rm -rf hparts && mkdir hparts && exec {ENCODE} --part-size=10M -r 5 -o hparts huge.bin"],
                             runs=1)
    os.unlink(path("hparts/huge.bin.007.vim"))
    join_peak = peak_memory(["sh", "-c", f"exec {DECODE} -f -o huge.out hparts/*.vim"], runs=1)
    rebuilt = open(path("huge.out"), "rb").read() == open(path("huge.bin"), "rb").read()
    add("1 GiB in parts of 10 MiB with 5 % parity: peak resident size of the split / of the join with a part rebuilt",
        f"{split_peak} KiB / {join_peak} KiB ({'identical' if rebuilt else 'DIFFERENT'})",
        "<= 65536 KiB each, identical", split_peak <= 65536 and join_peak <= 65536 and rebuilt)
    shutil.rmtree(path("hparts"))
    for name in ("huge.bin", "huge.out"):
        os.unlink(path(name))


def library_figures():
    """The library in memory, from Google Benchmark's own figures."""
    # Repetitions in a random order, so that a busy moment of the machine falls on either form of
    # a call alike; the medians of each.
    out = subprocess.run([CODEC_BENCH, "--benchmark_filter=Library|MemcpyOfText", "--benchmark_min_time=0.2",
                          "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True).stdout
    rates = {b["run_name"]: b["bytes_per_second"] / 1e9 for b in json.loads(out)["benchmarks"]
             if b.get("aggregate_name") == "median"}
    memcpy = rates["MemcpyOfText16MiB"]
    for name, label in (("LibraryEncode16MiB", "library encode in memory, 16 MiB, GB/s of text"),
                        ("LibraryDecode16MiB", "library decode in memory, 16 MiB of text with CR LF, GB/s of text")):
        add(label + ", in the envelope / without", f"{rates[name]:.2f} / {rates[name + 'NoCheck']:.2f}", ">= 8",
            rates[name] >= 8)
        with_check, without = rates[name] / memcpy, rates[name + "NoCheck"] / memcpy
        add(label.split(",")[0] + f" / memcpy of the text ({memcpy:.2f} GB/s), in the envelope / without",
            f"{with_check:.2f} / {without:.2f}", ">= 0.7 / >= 0.9", with_check >= 0.7 and without >= 0.9)
        cost = rates[name + "NoCheck"] / rates[name] - 1
        add(label.split(",")[0] + ": what the check value costs", f"{100 * cost:+.1f} % of the time", "information",
            True)


def javascript_figures():
    """The JavaScript package against Node's own base64 on 64 MiB in memory, and the WebAssembly
    core alone with its SIMD128 kernels against its portable ones, from one run of
    bench/js_bench.mjs (bench/run makes the WebAssembly build where Emscripten is installed).
    Skipped, with a note, where Node or the WebAssembly build is missing."""
    wasm = os.environ.get("VIMBRO_WASM_BUILD", "")
    package = os.path.join(wasm, "package")
    kernels = os.path.join(wasm, "web", "vimbro-kernels.wasm")
    node = shutil.which("node")
    if not node or not wasm or not os.path.exists(os.path.join(package, "index.js")) or not os.path.exists(kernels):
        reason = "no node" if not node else "no WebAssembly build (Emscripten missing?)"
        add("JavaScript package and WebAssembly core", f"skipped: {reason}", "information", True)
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "js_bench.mjs")
    result = subprocess.run([node, script, package, kernels], capture_output=True, text=True)
    if result.returncode != 0:
        add("JavaScript package and WebAssembly core", f"FAILED: {result.stderr.strip()[-200:]}", "runs", False)
        return
    f = json.loads(result.stdout)

    def versus(key, label, peer, unit, target, amount="64 MiB in memory"):
        r = f[key]
        add(f"JS package {label} / Node's {peer}, {amount}, rates of {unit}",
            f"{r['ratio']:.2f}x (package {r['a']:.2f} GB/s, Node {r['b']:.2f} GB/s)", f">= {target}", r["ratio"] >= target)

    versus("encodeToBytes", "encodeToBytes() (text as bytes)", "buf.toString('base64')", "input", 1.5)
    versus("encodeString", "encode() (text as a string)", "buf.toString('base64')", "input", 1.5)
    versus("decodeString", "decode(string)", "Buffer.from(text, 'base64')", "text", 1.0)
    versus("decodeBytes", "decode(bytes)", "Buffer.from(text, 'base64')", "text", 1.0)
    # The streams against what a user writes instead: a TransformStream over Node's base64, 256 MiB
    # in 64 KiB chunks, with the bytes or characters that make no whole group carried over.
    if "encoderStream" in f:
        versus("encoderStream", "EncoderStream", "base64 in a TransformStream", "input", 1.5, "256 MiB in 64 KiB chunks")
        versus("decoderStream", "DecoderStream", "base64 in a TransformStream", "text", 1.5, "256 MiB in 64 KiB chunks")
        r = f["freshCopyStream"]
        add("a TransformStream that only hands out a fresh copy of each chunk / Node's base64 in a "
            "TransformStream, 256 MiB in 64 KiB chunks (what a new buffer a chunk costs, before any coding)",
            f"{r['ratio']:.2f}x ({r['a']:.2f} / {r['b']:.2f} GB/s of input)", "information", True)
        growth = f["streamResidentGrowth"]
        add("JS package streams, 256 MiB: growth of the resident size, encoder / decoder",
            f"{growth['encoderStream']:.1f} MB / {growth['decoderStream']:.1f} MB", "flat (information)", True)
        versus("encodeInto", "encodeInto() into a reused buffer", "buf.write(base64 text)", "input", 1.0)
        versus("decodeInto", "decodeInto() into a reused buffer", "buf.write(text, 'base64')", "text", 1.0)
    if "kernelsEncode" in f:
        for key, label in (("kernelsEncode", "encode, GB/s of input"), ("kernelsDecode", "decode, GB/s of text")):
            r = f[key]
            add(f"WebAssembly kernels in its own memory, simd128 / portable, {label}",
                f"{r['ratio']:.2f}x ({r['a']:.2f} / {r['b']:.2f} GB/s)", ">= 1.7", r["ratio"] >= 1.7)
    else:
        add("WebAssembly kernels, simd128 / portable", f"no simd128 set (sets: {f['kernelSets']})", ">= 1.7", False)
    add(f"WebAssembly library in its own memory ({f['chosen']}), encode / decode, GB/s of input / of text",
        f"{f['libraryEncode']:.2f} / {f['libraryDecode']:.2f}", "information", True)


def python_figures():
    """The Python module against the standard library's base64 and binascii on 64 MiB in memory,
    from one run of bench/python_bench.py by the venv that bench/run installs the module in
    (VIMBRO_PYTHON). Skipped, with a note, where it could not be installed."""
    python = os.environ.get("VIMBRO_PYTHON", "")
    if not python:
        add("Python module", "skipped: not installed (bench/run says why)", "information", True)
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "python_bench.py")
    result = subprocess.run([python, script], capture_output=True, text=True)
    if result.returncode != 0:
        add("Python module", f"FAILED: {result.stderr.strip()[-200:]}", "runs", False)
        return
    figures = json.loads(result.stdout)
    for key, label, peer in (("encode/b64encode", "vimbro.encode() (a str)", "base64.b64encode() (bytes)"),
                             ("encode/b2a_base64", "vimbro.encode() (a str)", "binascii.b2a_base64()"),
                             ("decode/b64decode", "vimbro.decode(str)", "base64.b64decode()"),
                             ("decode/a2b_base64", "vimbro.decode(str)", "binascii.a2b_base64()"),
                             ("decode bytes/b64decode", "vimbro.decode(bytes)", "base64.b64decode()")):
        f = figures[key]
        add(f"Python speed-up of {label} over {peer}, 64 MiB in memory",
            f"{f['ratio']:.2f}x (ours {f['ours']:.4f} s, theirs {f['theirs']:.4f} s)", ">= 2", f["ratio"] >= 2)


def micro_benchmarks():
    out = subprocess.run([CODEC_BENCH, "--benchmark_min_time=0.2"], capture_output=True, text=True).stdout
    return "\n".join(line for line in out.splitlines() if line and not line.startswith("*"))


def kernels():
    """The kernel set the library runs, as codec_bench reports it. A VIMBRO_KERNELS that it cannot
    honour ends the run here, with codec_bench's one line and status 2."""
    check = subprocess.run([CODEC_BENCH, "--benchmark_filter=FullGroup", "--benchmark_min_time=0.01",
                            "--benchmark_format=json"], capture_output=True, text=True)
    if check.returncode == 2:
        print(check.stderr.strip(), file=sys.stderr)
        sys.exit(2)
    check.check_returncode()
    return json.loads(check.stdout)["context"]["kernels"]


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor()


def main():
    active = kernels()
    print(f"date: {time.strftime('%Y-%m-%d %H:%M %Z')}")
    with open("/proc/cpuinfo") as f:
        flags = next((line.split(":", 1)[1].split() for line in f if line.startswith("flags")), [])
    vectors = ", ".join(name for name in ("ssse3", "avx2", "avx512bw") if name in flags) or "none"
    print(f"machine: {os.cpu_count()} cores (nproc), {cpu_model()}; vector instructions: {vectors}")
    asked = os.environ.get("VIMBRO_KERNELS", "")
    print(f"kernels: {active} ({'VIMBRO_KERNELS=' + asked if asked else 'the fastest; VIMBRO_KERNELS unset'})")
    print()
    encoder_figures()
    encode_tool_figures()
    decoder_figures()
    repair_figures()
    parts_figures()
    library_figures()
    javascript_figures()
    python_figures()
    width = max(len(r[0]) for r in rows)
    print(f"| {'figure':<{width}} | measured | target | met |")
    print(f"|{'-' * (width + 2)}|---|---|---|")
    for figure, measured, target, met in rows:
        print(f"| {figure:<{width}} | {measured} | {target} | {met} |")
    print()
    print(f"inputs: before each timed comparison every input was synced, dropped from the page cache "
          f"(posix_fadvise DONTNEED; drop_caches {drop_caches_state or 'not needed'}) and read once")
    print()
    print("micro-benchmarks (Google Benchmark):")
    print(micro_benchmarks())
    return 0 if all(r[3] == "yes" for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
