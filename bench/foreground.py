#!/usr/bin/env python3
"""The benchmark's own foreground work: what a user's program does while an update
runs beside it, a fixed amount of it, timed.

    foreground.py work DIR [--workers N] [--files N] [--size MB]
        N workers, each writing its files of MB megabytes into DIR, syncing each,
        dropping it from the page cache, reading it back and hashing it (SHA-256);
        prints the seconds the whole took
    foreground.py normal-priority PID PROGRAM_PREFIX
        while PID lives, puts every thread of every process whose program lies
        below PROGRAM_PREFIX back to normal CPU and I/O priority (niceness 0, no
        I/O class), every few milliseconds: a background update as it ran before
        it lowered its priority (root only)
"""
import argparse
import ctypes
import hashlib
import multiprocessing
import os
import sys
import time

CHUNK = 1 << 20
SYS_IOPRIO_SET = 251  # x86-64
IOPRIO_WHO_PROCESS = 1


def worker(arguments):
    folder, index, files, megabytes = arguments
    seed = hashlib.sha256(b"foreground %d" % index).digest()
    block = (seed * (CHUNK // len(seed)))
    for number in range(files):
        path = os.path.join(folder, "w%02d-f%02d.bin" % (index, number))
        with open(path, "wb") as out:
            for chunk in range(megabytes):
                out.write(block[chunk % 32:] + block[:chunk % 32])
            out.flush()
            os.fsync(out.fileno())
            os.posix_fadvise(out.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
        digest = hashlib.sha256()
        with open(path, "rb") as back:
            while True:
                chunk = back.read(CHUNK)
                if not chunk:
                    break
                digest.update(chunk)
        os.remove(path)
    return digest.hexdigest()


def work(arguments):
    os.makedirs(arguments.dir, exist_ok=True)
    jobs = [(arguments.dir, index, arguments.files, arguments.size) for index in range(arguments.workers)]
    start = time.monotonic()
    with multiprocessing.Pool(arguments.workers) as pool:
        pool.map(worker, jobs)
    print("%.3f" % (time.monotonic() - start))


def normal_priority(arguments):
    libc = ctypes.CDLL(None, use_errno=True)
    while os.path.exists("/proc/%d" % arguments.pid):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if not os.readlink("/proc/%s/exe" % entry).startswith(arguments.prefix):
                    continue
                for thread in os.listdir("/proc/%s/task" % entry):
                    libc.syscall(SYS_IOPRIO_SET, IOPRIO_WHO_PROCESS, int(thread), 0)
                    os.setpriority(os.PRIO_PROCESS, int(thread), 0)
            except OSError:
                pass
        time.sleep(0.005)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("work")
    run.add_argument("dir")
    run.add_argument("--workers", type=int, default=4)
    run.add_argument("--files", type=int, default=4)
    run.add_argument("--size", type=int, default=32, help="megabytes per file")
    keep = commands.add_parser("normal-priority")
    keep.add_argument("pid", type=int)
    keep.add_argument("prefix")
    arguments = parser.parse_args()
    if arguments.command == "work":
        work(arguments)
    else:
        normal_priority(arguments)


if __name__ == "__main__":
    sys.exit(main())
