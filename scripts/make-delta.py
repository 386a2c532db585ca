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
                             files of N that are new or changed against E
  delta-E-common.zip         the same for common: "common/vespraconnector-common.zip"
  delta-E-P-manifest.json    every file of N with size, SHA-256, mode and whether the
                             installed E already holds it (then no delta carries it)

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
import stat
import sys
import zipfile

FIXED_DATE = (1980, 1, 1, 0, 0, 0)  # the earliest date a zip entry can hold
UNIX_SYSTEM = 3
UTF8_NAME_FLAG = 0x800
VERSION_PATTERN = re.compile(r"^[0-9]{1,9}(\.[0-9]{1,9}){3}$")
PLATFORM_PATTERN = re.compile(r"^[A-Za-z0-9_]+$")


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


def zip_bytes(entries, compression):
    """An archive of (path, bytes, mode) entries in the given order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        for path, content, mode in entries:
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

    manifest_files = []
    carried = {"platform": [], "common": []}
    for path in sorted_paths(new):
        content, mode, part = new[path]
        before = earlier.get(path)
        from_earlier = before is not None and before[0] == content and before[1] == mode
        if not from_earlier:
            carried[part].append((path, content, mode))
        manifest_files.append({
            "path": path,
            "size": len(content),
            "sha256": hashlib.sha256(content).hexdigest(),
            "mode": mode,
            "fromEarlier": from_earlier,
        })

    platform, version, earlier_version = arguments.platform, arguments.version, arguments.earlier
    outputs = {}
    for part, inner_folder in ((platform, platform), ("common", "common")):
        inner = zip_bytes(carried["platform" if part == platform else "common"], zipfile.ZIP_DEFLATED)
        inner_name = "%s/vespraconnector-%s.zip" % (inner_folder, inner_folder)
        outputs["delta-%s-%s.zip" % (earlier_version, part)] = zip_bytes([(inner_name, inner, 0o644)],
                                                                         zipfile.ZIP_STORED)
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
    arguments = parser.parse_args()
    try:
        make_delta(arguments)
    except Refused as error:
        print("make-delta: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
