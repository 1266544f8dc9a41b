#!/usr/bin/env python3
"""What repair data rebuilds from scattered damage, against par2 at the same number of added bytes.

Usage: capacity.py WORK_FOLDER BUILD_FOLDER [OTHER_BUILD_FOLDER ...]
Each build folder's vimbro-encode and vimbro-decode (an older build beside the new one gives the
"before" column). For 100 KiB and 10 MB of random bytes, 10 trials of each kind of damage, done
to the lines that carry the file's bytes (the body's for ours, the base64 lines of the file for
par2; the repair data is left alone): lines lost at random, a digit changed in lines at random,
both with a burst of lines lost, and the burst alone (which both rebuild: the times of
the same work). Ours: `vimbro-encode -r 5`, rebuilt by `vimbro-decode`.
par2: the file in base64 (76 characters a line) with its recovery data in base64 beside it, made
by `par2 create -t1 -n1` with as many recovery blocks as make the base64 of its files as many
bytes as `-r 5` adds to our text; the damaged base64 decoded, then `par2 repair -t1`. A trial
counts when the exact file comes back; the time is the median of the rebuilds that ran.
Run by hand (bench/run runs it last); CI does not.
"""
import base64
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

TRIALS = 10
SIZES = [("100 KiB", 100 * 1024, {"lost": 20, "changed": 20, "mixed": 20}, 20),
         ("10 MB", 10_000_000, {"lost": 512, "changed": 512, "mixed": 512}, 2000)]


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().split(b"\r\n")


def damage(lines, first, count, kind, number, burst, generator):
    """lines[first:first + count] damaged: `number` lines lost or changed at random (mixed: half
    each), and for mixed a burst of `burst` lines lost; the lines after them move up."""
    chosen = generator.sample(range(first, first + count), number + 1)
    burst_at = chosen.pop()
    out = list(lines)
    if kind == "burst":
        chosen = []
    changed = set(chosen[:number // 2]) if kind == "mixed" else set(chosen) if kind == "changed" else set()
    lost = set(chosen) - changed
    if kind in ("mixed", "burst"):
        lost |= set(range(burst_at, min(first + count, burst_at + burst)))
    for at in changed:
        line = bytearray(out[at])
        line[20] = ord("1") if line[20] == ord("0") else ord("0")
        out[at] = bytes(line)
    return [line for at, line in enumerate(out) if at not in lost]


def timed(argv, cwd):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode, time.perf_counter() - start


def ours(work, build, data, name, kind, number, burst, seed):
    encode, decode = os.path.join(build, "vimbro-encode"), os.path.join(build, "vimbro-decode")
    text = os.path.join(work, name + ".vim")
    if not os.path.exists(text):
        subprocess.run([encode, "-r", "5", "-f", "-o", text, data], check=True)
    lines = lines_of(text)
    size = os.path.getsize(data)
    rebuilt, times = 0, []
    generator = random.Random(seed)
    for _ in range(TRIALS):
        damaged = damage(lines, 3, size // 51, kind, number, burst, generator)
        with open(os.path.join(work, "damaged.vim"), "wb") as f:
            f.write(b"\r\n".join(damaged))
        out = os.path.join(work, "out.bin")
        if os.path.exists(out):
            os.unlink(out)
        status, seconds = timed([decode, "-f", "-o", out, "damaged.vim"], work)
        times.append(seconds)
        if status == 0 and open(out, "rb").read() == open(data, "rb").read():
            rebuilt += 1
    return rebuilt, statistics.median(times)


def par2_files(folder):
    return [os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".par2")]


def base64_size(paths):
    return sum((os.path.getsize(p) + 2) // 3 * 4 * 78 // 76 for p in paths)


def par2_make(folder, source_blocks, blocks):
    for p in par2_files(folder):
        os.unlink(p)
    subprocess.run(["par2", "create", "-q", "-q", "-t1", "-n1", f"-b{source_blocks}", f"-c{blocks}", "p.par2",
                    "p.bin"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return base64_size(par2_files(folder))


def par2(work, data, added, kind, number, burst, seed):
    folder = os.path.join(work, "par2")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(data, os.path.join(folder, "p.bin"))
    # The most source blocks (of par2's usual 2,000 and fewer) whose files with one recovery block
    # take at most a third of the bytes that -r 5 adds to our text, then as many recovery blocks
    # as make its files' base64 those bytes.
    source_blocks = next((b for b in (2000, 1000, 500, 200, 100, 50, 20)
                          if par2_make(folder, b, 1) <= added / 3), 20)
    blocks, made = 1, par2_make(folder, source_blocks, 1)
    low, high = 1, None  # the most blocks found within the bytes, the fewest found beyond
    while high is None or high - low > 1:
        trial = low * 2 if high is None else (low + high) // 2
        if par2_make(folder, source_blocks, trial) <= added:
            low = trial
        else:
            high = trial
    blocks = low
    made = par2_make(folder, source_blocks, blocks)
    raw = open(data, "rb").read()
    encoded = base64.encodebytes(raw).replace(b"\n", b"\r\n").split(b"\r\n")
    rebuilt, times = 0, []
    generator = random.Random(seed)
    for _ in range(TRIALS):
        damaged = damage(encoded, 0, len(raw) // 57, kind, number, burst, generator)
        joined = b"".join(damaged)
        joined = joined[:len(joined) // 4 * 4]
        with open(os.path.join(folder, "p.bin"), "wb") as f:
            f.write(base64.b64decode(joined, validate=False))
        for stale in os.listdir(folder):
            if stale.startswith("p.bin."):
                os.unlink(os.path.join(folder, stale))
        status, seconds = timed(["par2", "repair", "-q", "-q", "-t1", "p.par2"], folder)
        times.append(seconds)
        if status == 0 and open(os.path.join(folder, "p.bin"), "rb").read() == raw:
            rebuilt += 1
    return rebuilt, statistics.median(times), f"{blocks} of {source_blocks}", made


def main():
    work, builds = sys.argv[1], sys.argv[2:]
    os.makedirs(work, exist_ok=True)
    print("| file | damage | " + " | ".join(f"vimbro ({os.path.basename(os.path.dirname(b)) or b})" for b in builds)
          + " | par2 | par2 recovery blocks of source blocks; base64 bytes added, par2 / ours |")
    print("|---|---|" + "---|" * len(builds) + "---|---|")
    for label, size, numbers, burst in SIZES:
        data = os.path.join(work, f"in{size}.bin")
        with open(data, "wb") as f:
            f.write(random.Random(size).randbytes(size))
        plain = os.path.join(work, f"plain{size}.vim")
        for index, build in enumerate(builds):
            subprocess.run([os.path.join(build, "vimbro-encode"), "-f", "-o", plain, data], check=True)
        for kind in ("lost", "changed", "mixed", "burst"):
            number = numbers.get(kind, 0)
            what = {"lost": f"{number} lines lost", "changed": f"{number} lines changed",
                    "mixed": f"{number // 2} lost, {number - number // 2} changed, a burst of {burst} lost",
                    "burst": f"a burst of {burst} lines lost alone"}[kind]
            cells = []
            added = None
            for index, build in enumerate(builds):
                name = f"text{size}_{index}"
                r, t = ours(work, build, data, name, kind, number, burst, size + len(kind))
                added = os.path.getsize(os.path.join(work, name + ".vim")) - os.path.getsize(plain)
                cells.append(f"{r}/{TRIALS}, {t * 1000:.0f} ms")
            r, t, blocks, made = par2(work, data, added, kind, number, burst, size + len(kind))
            print(f"| {label} | {what} | " + " | ".join(cells) + f" | {r}/{TRIALS}, {t * 1000:.0f} ms | "
                  f"{blocks}; {made:,} / {added:,} |", flush=True)


if __name__ == "__main__":
    main()
