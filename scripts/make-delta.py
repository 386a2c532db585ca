#!/usr/bin/env python3
"""Writes the delta of one connector release against an earlier one:

  make-delta.py --version N --from E --platform P \\
                --platform-archive N_INNER_P.zip --common-archive N_INNER_COMMON.zip \\
                --earlier-platform-archive E_INNER_P.zip --earlier-common-archive E_INNER_COMMON.zip \\
                --out RELEASE_DIR

The arguments are the inner archives of the full packages ("<P>/vespraconnector-<P>.zip",
"common/vespraconnector-common.zip") of the new and the earlier release. It writes into
RELEASE_DIR:

  delta-E-P.zip              one stored entry "<P>/vespraconnector-<P>.zip": the platform
                             files of N that are new or changed against E, each whole
                             or as a patch against E's file
  delta-E-common.zip         the same for common: "common/vespraconnector-common.zip"
  delta-E-P-manifest.json    every file of N with size, SHA-256, mode and where it comes
                             from: E as it is, whole in a delta, or patched from E's file

A changed file that E holds too travels as a zstd patch against E's file
(".delta-patches/<path>.zstpatch" in the same inner archive, stored) when the patch is
at most PATCH_SHARE of the file deflated and neither file is larger than
PATCH_MOST_BYTES, the most the installer patches; else it travels whole. Each patch is
decoded again here, with the installer's window limit, before it is taken.

The files of a version are what unpacking its two inner archives gives, the platform's
file winning where both hold a path; so the files of N are read from the very archives
the full packages carry, and the manifest describes exactly what they unpack to. A file
changed when its bytes or its permission bits differ. Archives are written the way
zip(1) writes them (Unix modes in the external attributes) and deterministically: entries
sorted by path, one fixed date, so that the same input gives the same bytes.
"""

import argparse
import hashlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile
import zlib

FIXED_DATE = (1980, 1, 1, 0, 0, 0)  # the earliest date a zip entry can hold
UNIX_SYSTEM = 3
UTF8_NAME_FLAG = 0x800
VERSION_PATTERN = re.compile(r"^[0-9]{1,9}(\.[0-9]{1,9}){3}$")
PLATFORM_PATTERN = re.compile(r"^[A-Za-z0-9_]+$")

# The patch rule; the installer holds the same limits (core/include/vci/constants/DeltaManifestKeys.h).
PATCH_FOLDER = ".delta-patches"
PATCH_ENDING = ".zstpatch"
PATCH_SHARE = 0.8
PATCH_MOST_BYTES = 256 * 1024 * 1024
PATCH_WINDOW_LOG_MAX = 29
WINDOW_LOG_MIN = 10
ZSTD_LEVEL = "-19"


class Refused(Exception):
    pass


def entry_path(info):
    """The entry's name as the file system sees it: zip(1) stores the bytes of the
    name without the UTF-8 flag, which Python reads as code page 437."""
    name = info.filename
    if not info.flag_bits & UTF8_NAME_FLAG:
        try:
            name = name.encode("cp437").decode("utf-8")
        except (UnicodeEncodeError, UnicodeDecodeError):
            pass
    return name


def is_regular_entry(info):
    if info.is_dir():
        return False
    kind = (info.external_attr >> 16) & 0o170000
    # Entries from elsewhere than Unix carry no type: they are files.
    return info.create_system != UNIX_SYSTEM or kind in (0, stat.S_IFREG)


def check_path(path, archive):
    parts = path.split("/")
    if path.startswith("/") or any(part in ("", ".", "..") for part in parts) or "\\" in path:
        raise Refused("%s: entry '%s' is not a plain relative path" % (archive, path))
    if parts[0] == PATCH_FOLDER:
        raise Refused("%s: entry '%s' lies in the folder of the delta's patches" % (archive, path))


def read_files(archive):
    """{path: (bytes, mode)} of the regular files of an inner archive."""
    files = {}
    try:
        with zipfile.ZipFile(archive) as zf:
            for info in zf.infolist():
                if not is_regular_entry(info):
                    if not info.is_dir():
                        raise Refused("%s: entry '%s' is not a regular file" % (archive, info.filename))
                    continue
                path = entry_path(info)
                check_path(path, archive)
                mode = (info.external_attr >> 16) & 0o777 if info.create_system == UNIX_SYSTEM else 0o644
                files[path] = (zf.read(info), mode)
    except (OSError, zipfile.BadZipFile) as error:
        raise Refused("%s: cannot read the archive: %s" % (archive, error))
    return files


def version_files(platform_archive, common_archive):
    """The files of a version and, for each, the part ("platform" or "common") it comes from."""
    files = {path: (content, mode, "common") for path, (content, mode) in read_files(common_archive).items()}
    for path, (content, mode) in read_files(platform_archive).items():
        files[path] = (content, mode, "platform")
    return files


def sorted_paths(paths):
    return sorted(paths, key=lambda path: path.encode("utf-8"))


def zip_bytes(entries):
    """An archive of (path, bytes, mode, compression) entries in the given order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        for path, content, mode, compression in entries:
            info = zipfile.ZipInfo(path, date_time=FIXED_DATE)
            info.create_system = UNIX_SYSTEM
            info.external_attr = (stat.S_IFREG | mode) << 16
            info.compress_type = compression
            zf.writestr(info, content)
    return buffer.getvalue()


def write_atomically(path, content):
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(content)
    os.replace(temporary, path)


def deflated_size(content):
    """The size of the file deflated as the archive deflates it."""
    engine = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15)
    return len(engine.compress(content) + engine.flush())


def window_log(size):
    """The window log that covers a file of that size, a window of its own length or more."""
    return max(WINDOW_LOG_MIN, (max(size, 1) - 1).bit_length() + 1)


class Patcher:
    """Patches made by the zstd command against the earlier file, in a folder of its own."""

    def __init__(self, folder):
        self.folder = folder
        self.zstd = shutil.which("zstd")
        if self.zstd is None:
            raise Refused("the zstd command is needed to make patches (or give --no-patches)")

    def run(self, words):
        try:
            subprocess.run([self.zstd] + words, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except subprocess.CalledProcessError as error:
            raise Refused("zstd %s failed: %s" % (" ".join(words), error.stderr.decode(errors="replace").strip()))

    def patch(self, base, content):
        """The patch that makes content out of base, or None when sending content whole is
        as good or the files are larger than the installer patches."""
        if len(base) > PATCH_MOST_BYTES or len(content) > PATCH_MOST_BYTES:
            return None
        base_file, new_file, patch_file, check_file = (
            os.path.join(self.folder, name) for name in ("base", "new", "patch", "check"))
        for name, data in ((base_file, base), (new_file, content)):
            with open(name, "wb") as out:
                out.write(data)
        window = window_log(max(len(base), len(content)))
        self.run(["-q", "-q", "-f", ZSTD_LEVEL, "--single-thread", "--long=%d" % window,
                  "--patch-from=" + base_file, new_file, "-o", patch_file])
        with open(patch_file, "rb") as source:
            patch = source.read()
        if len(patch) > PATCH_SHARE * deflated_size(content):
            return None
        # Decoded again with the installer's window limit: a patch it would refuse is no use.
        self.run(["-q", "-q", "-f", "-d", "--long=%d" % PATCH_WINDOW_LOG_MAX, "--patch-from=" + base_file,
                  patch_file, "-o", check_file])
        with open(check_file, "rb") as source:
            if source.read() != content:
                raise Refused("a patch does not give the file it was made of")
        return patch


def describe_files(new, earlier, patcher):
    """The manifest's entries of the files of N, and what each part's delta carries."""
    manifest_files = []
    carried = {"platform": [], "common": []}
    for path in sorted_paths(new):
        content, mode, part = new[path]
        before = earlier.get(path)
        entry = {
            "path": path,
            "size": len(content),
            "sha256": hashlib.sha256(content).hexdigest(),
            "mode": mode,
        }
        if before is not None and before[0] == content and before[1] == mode:
            entry["source"] = "earlier"
        else:
            patch = None
            if before is not None and before[0] != content and patcher is not None:
                patch = patcher.patch(before[0], content)
            if patch is None:
                entry["source"] = "delta"
                carried[part].append((path, content, mode, zipfile.ZIP_DEFLATED))
            else:
                entry["source"] = "patch"
                entry["baseSize"] = len(before[0])
                entry["baseSha256"] = hashlib.sha256(before[0]).hexdigest()
                carried[part].append((PATCH_FOLDER + "/" + path + PATCH_ENDING, patch, 0o644, zipfile.ZIP_STORED))
        # Kept for installers that know only this: they find a patched file missing and
        # fall back to the full packages.
        entry["fromEarlier"] = entry["source"] == "earlier"
        manifest_files.append(entry)
    return manifest_files, carried


def make_delta(arguments):
    for name, value in (("--version", arguments.version), ("--from", arguments.earlier)):
        if not VERSION_PATTERN.match(value):
            raise Refused("%s: not a version of four numbers: '%s'" % (name, value))
    if arguments.version == arguments.earlier:
        raise Refused("the earlier release has the same connector version %s" % arguments.version)
    if not PLATFORM_PATTERN.match(arguments.platform):
        raise Refused("not a platform tag: '%s'" % arguments.platform)

    new = version_files(arguments.platform_archive, arguments.common_archive)
    earlier = version_files(arguments.earlier_platform_archive, arguments.earlier_common_archive)

    with tempfile.TemporaryDirectory(prefix="make-delta-") as folder:
        patcher = None if arguments.no_patches else Patcher(folder)
        manifest_files, carried = describe_files(new, earlier, patcher)

    platform, version, earlier_version = arguments.platform, arguments.version, arguments.earlier
    outputs = {}
    for part, inner_folder in ((platform, platform), ("common", "common")):
        entries = carried["platform" if part == platform else "common"]
        inner = zip_bytes(sorted(entries, key=lambda entry: entry[0].encode("utf-8")))
        inner_name = "%s/vespraconnector-%s.zip" % (inner_folder, inner_folder)
        outputs["delta-%s-%s.zip" % (earlier_version, part)] = zip_bytes([(inner_name, inner, 0o644, zipfile.ZIP_STORED)])
    manifest = {"version": version, "from": earlier_version, "platform": platform, "files": manifest_files}
    outputs["delta-%s-%s-manifest.json" % (earlier_version, platform)] = (
        json.dumps(manifest, indent=2, ensure_ascii=False) + "\n").encode("utf-8")

    for name in sorted(outputs):
        write_atomically(os.path.join(arguments.out, name), outputs[name])
        print(name)


def main():
    parser = argparse.ArgumentParser(description="Writes the delta of a connector release against an earlier one.")
    parser.add_argument("--version", required=True, help="connector version of the new release")
    parser.add_argument("--from", dest="earlier", required=True, help="connector version of the earlier release")
    parser.add_argument("--platform", required=True)
    parser.add_argument("--platform-archive", required=True)
    parser.add_argument("--common-archive", required=True)
    parser.add_argument("--earlier-platform-archive", required=True)
    parser.add_argument("--earlier-common-archive", required=True)
    parser.add_argument("--out", required=True, help="the release folder being made")
    parser.add_argument("--no-patches", action="store_true",
                        help="carry every changed file whole, as installers before patches expect")
    arguments = parser.parse_args()
    try:
        make_delta(arguments)
    except Refused as error:
        print("make-delta: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
