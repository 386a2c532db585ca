#!/usr/bin/env python3
"""Writes a connector payload of generated files, the same bytes on every run.

    generate.py --out DIR --files N (--total BYTES | --sizes MIN MAX) [--seed S]
                [--compressible FRACTION] [--change-every K [--generation G]]

With --total the file sizes follow a long-tailed spread scaled to add up to
BYTES exactly; with --sizes each file takes a size between MIN and MAX. Each file
is either text-like (a few hundred made-up words; deflate shrinks it to about a
third) or random bytes; files are assigned so that FRACTION of all bytes are the
text-like kind. Files sit three folders deep, as the files of a real program
tree do, and carry one fixed modification time, so that archives made of them
are identical too.

With --change-every K the same files are written, except that every K-th one
(the K-th, the 2K-th, ...) has its bytes rewritten at the same size: its two
halves swapped and its first bytes marked. That is the same payload in a newer
version with a few files rebuilt, for an update to download only what changed.
With --generation G as well (default 1) that is the G-th of a line of releases:
each generation g = 1..G rewrites its own every K-th file, shifted by g, so that
release G differs from release G-1 in about 1/K of the files and from release
G-n in about n/K of them.
"""
import argparse
import os
import random

POOL_BYTES = 16 << 20
VOCABULARY = 512
# The largest file is this many times the smallest: a long tail, but no single
# file large enough to tip the share of text-like bytes.
LARGEST_TO_SMALLEST = 1000
FIXED_TIME = 1_700_000_000
FILES_PER_FOLDER = 50
FOLDERS_PER_GROUP = 10
# How far each generation's changed files lie from the last one's.
GENERATION_SHIFT = 37


def text_pool(rng):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(VOCABULARY)]
    text = bytearray()
    while len(text) < POOL_BYTES:
        line = " ".join(rng.choices(words, k=rng.randint(4, 16)))
        text += line.encode() + b"\n"
    return bytes(text[:POOL_BYTES])


def file_sizes(rng, args):
    if args.sizes:
        low, high = args.sizes
        return [rng.randint(low, high) for _ in range(args.files)]
    # Mostly small files and a few large ones, as in a program's tree.
    weights = [min(rng.paretovariate(1.2), LARGEST_TO_SMALLEST) for _ in range(args.files)]
    scale = args.total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[0] += args.total - sum(sizes)
    if sizes[0] < 1:
        raise SystemExit("--total is too small for that many files")
    return sizes


def relative_path(index):
    group = index // (FILES_PER_FOLDER * FOLDERS_PER_GROUP)
    folder = (index // FILES_PER_FOLDER) % FOLDERS_PER_GROUP
    return os.path.join(f"g{group:03d}", f"s{folder:02d}", f"f{index:06d}.dat")


def rewrite(path, generation):
    """Changes a file's bytes but neither its size nor how well it compresses."""
    with open(path, "rb") as original:
        content = original.read()
    half = len(content) // 2
    mark = (b"changed\n" if generation == 1 else b"changed %d\n" % generation)[:len(content)]
    content = mark + (content[half:] + content[:half])[len(mark):]
    with open(path, "wb") as out:
        out.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--files", type=int, required=True)
    amount = parser.add_mutually_exclusive_group(required=True)
    amount.add_argument("--total", type=int)
    amount.add_argument("--sizes", type=int, nargs=2, metavar=("MIN", "MAX"))
    parser.add_argument("--seed", type=int, default=17)
    parser.add_argument("--compressible", type=float, default=0.62)
    parser.add_argument("--change-every", type=int, default=0, metavar="K")
    parser.add_argument("--generation", type=int, default=1, metavar="G")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    pools = {True: text_pool(rng), False: rng.randbytes(POOL_BYTES)}
    written = compressible = 0
    for index, size in enumerate(file_sizes(rng, args)):
        text = compressible < args.compressible * (written + size)
        pool = pools[text]
        path = os.path.join(args.out, relative_path(index))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            # Slices of the pool from random places; a large file wraps around it.
            remaining = size
            while remaining:
                start = rng.randrange(POOL_BYTES)
                piece = min(remaining, POOL_BYTES - start)
                out.write(pool[start:start + piece])
                remaining -= piece
        if args.change_every:
            # The latest generation that changed this file marks it.
            for generation in range(args.generation, 0, -1):
                if (index + 1 + (generation - 1) * GENERATION_SHIFT) % args.change_every == 0:
                    rewrite(path, generation)
                    break
        os.utime(path, (FIXED_TIME, FIXED_TIME))
        written += size
        compressible += size if text else 0
    for folder, _, _ in os.walk(args.out):
        os.utime(folder, (FIXED_TIME, FIXED_TIME))


if __name__ == "__main__":
    main()
