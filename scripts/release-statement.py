#!/usr/bin/env python3
"""Writes and signs the release statement of one release folder.

    release-statement.py --release RELEASES/1.9.0.0 [--secret-key FILE]
        [--installer-version V] [--connector-version V]
        [--environment ENV] [--channel-release REL]
        [--expiry 7d] [--serial N] [--signed-at 2026-12-31T03:00:00Z] [--resign]

writes RELEASES/1.9.0.0/release-statement.json and, with a key,
release-statement.json.minisig (trusted comment
"file:release-statement.json<TAB>version:<installer version><TAB>serial:<serial>").

The statement lists every other file of the folder with its size and SHA-256,
names the channel (endpoint environment and release) and both versions, and
carries a serial and the times it was signed and expires. Installers refuse a
statement that expired, one whose serial is below one they accepted before, and
every file that differs from what it states.

The serial is --serial when given; otherwise the signing time in seconds since
1970 UTC, and never below the highest serial of any statement beside this one
(in the release folders next to it, this one included) plus one.

--resign keeps the channel and versions of the folder's present statement and
signs it anew with a later expiry and the next serial: the daily run of a
release pipeline, through resign-statement.sh.

Replacing: both files are written under hidden temporary names in the folder
(which the release service and a static web server do not serve), flushed,
then renamed over the real names, the JSON first and the signature last. An
installer fetches the JSON first and its signature second, so it can only see a
mismatched pair when its two requests straddle a rename; the signature check
refuses such a pair (never accepting a mix) and the installer fetches the pair
once more before it gives up.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time

STATEMENT = "release-statement.json"
SIGNATURE_SUFFIX = ".minisig"
VERSION = re.compile(r"^[0-9]{1,9}(\.[0-9]{1,9}){3}$")
DURATION = re.compile(r"^([0-9]+)([dhms])$")
UNITS = {"d": 86400, "h": 3600, "m": 60, "s": 1}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def seconds_of(duration):
    match = DURATION.match(duration)
    if not match:
        fail("Not a duration such as 7d, 12h, 30m or 90s: '%s'" % duration)
    return int(match.group(1)) * UNITS[match.group(2)]


def iso(moment):
    return datetime.datetime.fromtimestamp(moment, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_time(text):
    try:
        moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ")
    except ValueError:
        fail("Not a UTC time such as 2026-12-31T03:00:00Z: '%s'" % text)
    return int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())


def read_statement(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def highest_serial_beside(release):
    """The highest serial of the statements in the release folders around this one."""
    parent = os.path.dirname(os.path.abspath(release))
    highest = 0
    for name in os.listdir(parent):
        statement = read_statement(os.path.join(parent, name, STATEMENT))
        if isinstance(statement, dict) and isinstance(statement.get("serial"), int):
            highest = max(highest, statement["serial"])
    return highest


def signed_connector_version(release):
    """The connector version the common package's signature names."""
    try:
        with open(os.path.join(release, "common.zip" + SIGNATURE_SUFFIX), encoding="utf-8") as f:
            for line in f:
                match = re.match(r"^trusted comment: .*\bversion:([^\t\r\n]*)", line)
                if match:
                    return match.group(1)
    except OSError:
        pass
    return ""


def listed_files(release):
    files = []
    for name in sorted(os.listdir(release)):
        path = os.path.join(release, name)
        if name.startswith(".") or name in (STATEMENT, STATEMENT + SIGNATURE_SUFFIX) or not os.path.isfile(path):
            continue
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        files.append({"name": name, "size": os.path.getsize(path), "sha256": digest.hexdigest()})
    return files


def flush_to(path, data):
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())


def main():
    parser = argparse.ArgumentParser(description="Writes and signs the release statement of a release folder.")
    parser.add_argument("--release", required=True)
    parser.add_argument("--secret-key", default="")
    parser.add_argument("--installer-version", default="")
    parser.add_argument("--connector-version", default="")
    parser.add_argument("--environment", default="")
    parser.add_argument("--channel-release", default="")
    parser.add_argument("--expiry", default="7d")
    parser.add_argument("--serial", type=int)
    parser.add_argument("--signed-at", default="")
    parser.add_argument("--resign", action="store_true")
    args = parser.parse_args()

    release = args.release
    if not os.path.isdir(release):
        fail("No release folder at %s" % release)
    statement_path = os.path.join(release, STATEMENT)
    signature_path = statement_path + SIGNATURE_SUFFIX

    previous = read_statement(statement_path) if args.resign else None
    if args.resign and not isinstance(previous, dict):
        fail("No readable statement to re-sign at %s" % statement_path)
    channel = (previous or {}).get("channel", {}) if previous else {}
    environment = args.environment or channel.get("environment", "") or "production"
    channel_release = args.channel_release or channel.get("release", "") or "current"
    installer_version = args.installer_version or (previous or {}).get("installerVersion", "") or \
        os.path.basename(os.path.normpath(release)).replace(".partial", "")
    connector_version = args.connector_version or (previous or {}).get("connectorVersion", "") or \
        signed_connector_version(release)
    for version in (installer_version, connector_version):
        if not VERSION.match(version or ""):
            fail("Not a version of four numbers: '%s'" % version)

    signed_at = parse_time(args.signed_at) if args.signed_at else int(time.time())
    expires_at = signed_at + seconds_of(args.expiry)
    serial = args.serial if args.serial is not None else max(signed_at, highest_serial_beside(release) + 1)
    if serial < 1:
        fail("A serial is a positive number: %d" % serial)

    statement = {
        "channel": {"environment": environment, "release": channel_release},
        "serial": serial,
        "signedAt": iso(signed_at),
        "expiresAt": iso(expires_at),
        "installerVersion": installer_version,
        "connectorVersion": connector_version,
        "files": listed_files(release),
    }
    text = (json.dumps(statement, indent=2) + "\n").encode("utf-8")

    fd, json_tmp = tempfile.mkstemp(prefix="." + STATEMENT + ".", dir=release)
    os.close(fd)
    signature_tmp = json_tmp + SIGNATURE_SUFFIX
    try:
        flush_to(json_tmp, text)
        if args.secret_key:
            comment = "file:%s\tversion:%s\tserial:%d" % (STATEMENT, installer_version, serial)
            subprocess.run(["minisign", "-S", "-q", "-s", args.secret_key, "-m", json_tmp, "-x", signature_tmp,
                            "-t", comment], check=True, stdout=subprocess.DEVNULL)
            with open(signature_tmp, "rb") as f:
                os.fsync(f.fileno())
        os.chmod(json_tmp, 0o644)
        # The JSON first, its signature last: see the top of this file.
        os.replace(json_tmp, statement_path)
        if args.secret_key:
            os.chmod(signature_tmp, 0o644)
            os.replace(signature_tmp, signature_path)
        elif os.path.exists(signature_path):
            os.remove(signature_path)
        folder = os.open(release, os.O_RDONLY)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)
    finally:
        for leftover in (json_tmp, signature_tmp):
            if os.path.exists(leftover):
                os.remove(leftover)
    print("%s serial %d expires %s" % (statement_path, serial, iso(expires_at)))


if __name__ == "__main__":
    main()
