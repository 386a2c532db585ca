#!/usr/bin/env python3
"""What an update fetches, read from the release folders, and the patches the usual
tools make of the same files:

    update_bytes.py release RELEASE_DIR FROM_VERSION PLATFORM
        prints: full-package bytes, delta bytes, files the manifest says are patched,
        files the delta carries whole (each archive with its signature; the delta's
        manifest and its signature too)
    update_bytes.py patches OLD_TREE NEW_TREE WORK_DIR
        prints: files changed or new, bytes of `zstd -19 --long=27 --patch-from=OLD`
        of each (a new file: `zstd -19 --long=27` of it alone), seconds it took,
        bytes of `bsdiff OLD NEW` of each (a new file: bsdiff against an empty file),
        seconds it took
    update_bytes.py largest RELEASE_DIR FROM_VERSION PLATFORM
        prints: the size, the earlier size and the path of the largest file the delta's
        manifest says is patched ("0 0 -" if none)
"""
import filecmp
import json
import os
import subprocess
import sys
import time


def size_with_signature(path):
    total = os.path.getsize(path)
    if os.path.exists(path + ".minisig"):
        total += os.path.getsize(path + ".minisig")
    return total


def is_patched(entry):
    """A manifest entry of a file the delta carries as a binary patch (its "source"
    is "patch"; manifests made before patches have no "source")."""
    return entry.get("source") == "patch"


def release(folder, earlier, platform):
    full = sum(size_with_signature(os.path.join(folder, name)) for name in (platform + ".zip", "common.zip"))
    prefix = "delta-%s-" % earlier
    names = [prefix + platform + ".zip", prefix + "common.zip", prefix + platform + "-manifest.json"]
    delta = sum(size_with_signature(os.path.join(folder, name)) for name in names)
    entries = manifest_entries(folder, earlier, platform)
    patched = sum(1 for entry in entries if is_patched(entry))
    whole = sum(1 for entry in entries if not entry.get("fromEarlier") and not is_patched(entry))
    print(full, delta, patched, whole)


def manifest_entries(folder, earlier, platform):
    with open(os.path.join(folder, "delta-%s-%s-manifest.json" % (earlier, platform))) as manifest_file:
        return json.load(manifest_file).get("files", [])


def largest(folder, earlier, platform):
    patched = [entry for entry in manifest_entries(folder, earlier, platform) if is_patched(entry)]
    if not patched:
        print(0, 0, "-")
        return
    entry = max(patched, key=lambda entry: entry.get("size", 0))
    print(entry.get("size", 0), entry.get("baseSize", 0), entry.get("path", "?"))


def changed_files(old, new):
    for folder, _, files in os.walk(new):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            relative = os.path.relpath(path, new)
            before = os.path.join(old, relative)
            if not os.path.isfile(before):
                yield relative, None
            elif not filecmp.cmp(before, path, shallow=False):
                yield relative, before


def timed_size(command, out):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.getsize(out), time.monotonic() - start


def patches(old, new, work):
    os.makedirs(work, exist_ok=True)
    empty = os.path.join(work, "empty")
    open(empty, "wb").close()
    count = zstd_bytes = bsdiff_bytes = 0
    zstd_seconds = bsdiff_seconds = 0.0
    for relative, before in changed_files(old, new):
        after = os.path.join(new, relative)
        out = os.path.join(work, "patch")
        zstd = ["zstd", "-q", "-f", "-19", "--long=27"] + (["--patch-from=" + before] if before else [])
        size, seconds = timed_size(zstd + [after, "-o", out], out)
        zstd_bytes += size
        zstd_seconds += seconds
        size, seconds = timed_size(["bsdiff", before or empty, after, out], out)
        bsdiff_bytes += size
        bsdiff_seconds += seconds
        count += 1
    print(count, zstd_bytes, "%.2f" % zstd_seconds, bsdiff_bytes, "%.2f" % bsdiff_seconds)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "release":
        release(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "largest":
        largest(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "patches":
        patches(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
