#!/usr/bin/env python3
"""printer-wifi's --json output, and the profiles export writes, against the JSON Schema files
in schema/: each command's successes and failures from real runs, under the printer-sim this
runs under (two printers; the second one's first gateway read goes unanswered). Each is
validated in-process and by the jsonschema command, offline.

    json_schemas.py SCHEMA_DIR PRINTER_WIFI JSONSCHEMA_COMMAND
"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from schema_files import SchemaFiles  # noqa: E402 pylint: disable=wrong-import-position

SCHEMA_DIR, PRINTER_WIFI, JSONSCHEMA = sys.argv[1:4]
FIRST, SECOND = "usb:0483:5740@1-1", "usb:0483:5741@1-2"

schemas = SchemaFiles(SCHEMA_DIR, JSONSCHEMA)

failures = []
used = set()


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def validated(schema_name, arguments, code, stdin=None):
    """Runs printer-wifi, checks its exit code and its standard output against the schema,
    and gives the parsed output."""
    used.add(schema_name)
    run = subprocess.run([PRINTER_WIFI, *arguments], input=stdin, capture_output=True,
                         text=True, timeout=60, check=False)
    what = "printer-wifi " + " ".join(arguments)
    expect(run.returncode == code, "%s exits with %d, not %d: %s"
           % (what, run.returncode, code, run.stderr))
    try:
        document = json.loads(run.stdout)
    except ValueError:
        expect(False, "%s prints no JSON: %r" % (what, run.stdout))
        return None
    for error in schemas.errors(schema_name, document):
        expect(False, "%s does not fit %s %s" % (what, schema_name, error))
    return document


with tempfile.TemporaryDirectory() as work:
    profile = os.path.join(work, "shop.json")
    with open(profile, "w", encoding="utf-8") as profile_file:
        json.dump({"ssid": "Shop-Net", "ip": "dynamic"}, profile_file)
    bad_profile = os.path.join(work, "bad.json")
    with open(bad_profile, "w", encoding="utf-8") as profile_file:
        json.dump({"sssid": "Shop-Net"}, profile_file)

    # The second printer fails its first read: one result of each kind.
    results = validated("apply.json", ["apply", profile, "--all", "--no-restart", "--json"], 6)
    expect(isinstance(results, list) and [r.get("ok") for r in results] == [True, False],
           "apply --all gives a success and a failure: %r" % results)

    printers = validated("list.json", ["list", "--json"], 0)
    expect([p.get("device") for p in printers or []] == [FIRST, SECOND],
           "list shows both printers: %r" % printers)
    read = validated("read.json", ["read", "--device", FIRST, "--json"], 0)
    # What read --json prints is a profile that apply takes.
    for error in schemas.errors("profile.json", read):
        expect(False, "read --json does not fit profile.json %s" % error)
    read_profile = os.path.join(work, "read.json")
    with open(read_profile, "w", encoding="utf-8") as profile_file:
        json.dump(read, profile_file)
    validated("apply.json", ["apply", read_profile, "--device", FIRST, "--no-restart",
                             "--json"], 0)
    shown = validated("read.json", ["read", "--device", FIRST, "--json", "--show-password"], 0)
    expect(shown is not None and "password" in shown, "read --show-password gives the password")
    validated("read.json", ["read", "--json"], 2)  # two printers and no --device
    validated("read.json", ["read", "--device", "usb:0483:574f@9-9", "--json"], 3)

    check = validated("write.json", ["write", "--device", FIRST, "--check", "--json", "--ssid",
                                     "Office", "--mode", "ap", "--ip", "192.168.4.1",
                                     "--password-stdin"], 0, stdin="new-secret\n")
    expect(check is not None and set(check.get("changes", {})) ==
           {"ssid", "mode", "ip", "password"}, "write --check gives the changes: %r" % check)
    validated("write.json", ["write", "--device", FIRST, "--ssid", "Office", "--no-restart",
                             "--json"], 0)
    verified = validated("write.json", ["write", "--device", FIRST, "--ssid", "Back",
                                        "--verify", "--json"], 0)
    expect(verified is not None and verified.get("verified") is True,
           "write --verify gives a verified result: %r" % verified)
    validated("write.json", ["write", "--ssid", "Shop Net", "--json"], 2)
    validated("write.json", ["write", "--bogus", "--json"], 2)
    validated("read.json", ["read", "--json", "extra"], 2)
    validated("write.json", ["write", "--device", "usb:0483:574f@9-9", "--ssid", "Office",
                             "--json"], 3)
    validated("apply.json", ["apply", profile, "--all", "--check", "--json"], 0)
    validated("apply.json", ["apply", bad_profile, "--all", "--json"], 2)

    validated("profile.json", ["export", "-", "--device", FIRST], 0)
    validated("profile.json", ["export", "-", "--device", FIRST, "--include-password"], 0)

expect(used | {"common.json"} == schemas.names(), "schemas no run checks: %s"
       % sorted(schemas.names() - used - {"common.json"}))
print("%d checks failed" % len(failures) if failures else "every output fits its schema")
sys.exit(1 if failures else 0)
