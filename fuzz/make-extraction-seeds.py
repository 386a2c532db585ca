#!/usr/bin/env python3
"""Writes the seed archives of the extraction fuzz target into corpus/extraction.

Small archives that reach the main paths: stored and deflated entries with Unix
modes, folders, an empty archive, the names an extractor must refuse, names
that only Windows refuses, and an entry path longer than Linux takes. Run it
again after changing it; the archives are checked in.
"""
import os
import stat
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "extraction")


def entry(name, mode, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.external_attr = mode << 16
    info.create_system = 3
    info.compress_type = compress
    return info


def write(file_name, entries):
    with zipfile.ZipFile(os.path.join(OUT, file_name), "w") as archive:
        for info, data in entries:
            archive.writestr(info, data)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("package.zip", [
        (entry("linux64/", stat.S_IFDIR | 0o755, zipfile.ZIP_STORED), b""),
        (entry("linux64/bin/launcher", stat.S_IFREG | 0o755), b"#!/bin/sh\nexit 0\n" * 4),
        (entry("linux64/props/generated.properties", stat.S_IFREG | 0o644, zipfile.ZIP_STORED),
         b"connector.version=1.9.0.0\n"),
    ])
    write("empty.zip", [])
    write("climbing.zip", [
        (entry("../outside", stat.S_IFREG | 0o644), b"x"),
        (entry("a/../../outside", stat.S_IFREG | 0o644), b"x"),
        (entry("/absolute", stat.S_IFREG | 0o644), b"x"),
    ])
    write("odd-names.zip", [
        (entry("", stat.S_IFREG | 0o644, zipfile.ZIP_STORED), b"no name"),
        (entry("dir//file", stat.S_IFREG | 0o644), b"x"),
        (entry("./dot", stat.S_IFREG | 0o644), b"x"),
        # A plain file whose name ends like the mark of a link in some listings.
        (entry("linux64@", stat.S_IFREG | 0o644), b"x"),
    ])
    # Ordinary names on Linux that Windows takes for devices, streams, shortened
    # names or paths of its own, refused there.
    write("windows-names.zip", [
        (entry(name, stat.S_IFREG | 0o644, zipfile.ZIP_STORED), b"x")
        for name in ["aux", "aux.txt", "bin/com2.dat", "COM\u00b9", "nul.tar.gz", "a/.. /.. /evil.txt", "x.", "x ",
                     "a.txt:s", "q?.txt", "..\\..\\x", "bin\\..\\..\\x", "C:/x", "C:x", "\\\\?\\C:\\x",
                     "\\\\host\\share\\x"]
    ])
    # One file on Windows, two on Linux.
    write("case-twins.zip", [
        (entry("bin/Readme.txt", stat.S_IFREG | 0o644), b"first"),
        (entry("BIN/README.txt", stat.S_IFREG | 0o644), b"second"),
    ])
    # Longer than any path Linux takes, of names no longer than one may be.
    write("past-the-path-limit.zip", [
        (entry("".join(chr(ord("a") + i) * 255 + "/" for i in range(16)) + "deep.txt", stat.S_IFREG | 0o644,
               zipfile.ZIP_STORED), b"deep"),
    ])
    write("link.zip", [
        (entry("link", stat.S_IFLNK | 0o777, zipfile.ZIP_STORED), b"/etc/passwd"),
        (entry("link/through", stat.S_IFREG | 0o644), b"x"),
    ])


if __name__ == "__main__":
    main()
