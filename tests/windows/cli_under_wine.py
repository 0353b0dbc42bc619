#!/usr/bin/env python3
"""printer-wifi.exe under Wine against printer-sim --wine: one case per run.

cli_under_wine.py CASE --sim PRINTER_SIM --prefix WINEPREFIX --wine WINE64 --exe PRINTER_WIFI_EXE
                  [--schemas SCHEMA_DIR --jsonschema JSONSCHEMA_COMMAND]

Each printer-sim run gets a fresh wire log, each line with its time; what a case asserts about
the wire comes from it. Times are compared with a reference timed in the same run, never with a
fixed figure.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from schema_files import SchemaFiles  # noqa: E402 pylint: disable=wrong-import-position

GUID = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
RECORDS = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB"
# What only Linux has, which no text of printer-wifi.exe may send a Windows user to.
LINUX_WORDS = ("udev", "systemctl", "sudo", "re-plug", "CUPS", "ipp-usb", "kernel driver",
               "usb:0483:")


def device(product_id, instance):
    """The device-interface path of printer-sim's printer number instance (1 first)."""
    return "\\\\?\\usb#vid_0483&pid_%s#sim%d#%s" % (product_id, instance, GUID)


class Run:
    def __init__(self, code, out, err, timed, took):
        self.code, self.out, self.err, self.took = code, out, err, took
        # (seconds since printer-sim started, line without its time) for each wire log line
        self.timed = [(float(time), line) for time, line in
                      (entry.split(" ", 1) for entry in timed)]
        self.wire = [line for _, line in self.timed]

    def answers_to(self, command):
        """The times of the answers to each request that names command, in order."""
        times, asked = [], False
        for time, line in self.timed:
            if line[5] == ">":
                asked = command.encode() in bytes.fromhex("".join(line.split()[2:]))
            elif asked:
                times.append(time)
                asked = False
        return times

    def writes(self):
        """For each printer (by product ID), its first set and the answer to its restart."""
        spans = {}
        for time, line in self.timed:
            product, direction = line[:4], line[5]
            data = bytes.fromhex("".join(line.split()[2:]))
            if direction == ">" and len(data) > 4 and data[4] == 0x30:
                spans.setdefault(product, [time, None])
            if direction == "<" and product in spans:
                spans[product][1] = time
        return spans

    def sets(self):
        """The set frames the printers received (request byte 4 is 30), as wire log lines."""
        return [line for line in self.wire if re.match(r"^[0-9a-f]{4} > 1F 52 .. .. 30 ", line)]

    def commands(self):
        """The names of the commands the printers received (reg_value_save, power_reset)."""
        names = []
        for line in self.sets():
            text = bytes.fromhex("".join(line.split()[2:]))
            for name in (b"reg_value_save", b"power_reset"):
                if name in text:
                    names.append(name.decode())
        return names


class Harness:
    def __init__(self, args, folder):
        self.args = args
        self.folder = folder

    def run(self, simulator, arguments, stdin="", before=()):
        """printer-wifi.exe ARGUMENTS with printer-sim's printers; before: wine commands (each
        a list of words) that run first, once the printers are there."""
        log = os.path.join(self.folder, "wire.log")
        if os.path.exists(log):
            os.unlink(log)
        program = [self.args.wine, self.args.exe, *arguments]
        if before:
            script = "".join("%s >/dev/null && " % shlex.join([self.args.wine, *words])
                             for words in before)
            program = ["sh", "-c", script + "exec " + shlex.join(program)]
        command = [self.args.sim, "--wine", self.args.prefix, "--wire-log", log, "--wire-times",
                   *simulator, "--", *program]
        environment = dict(os.environ, WINEDEBUG="-all")
        start = time.monotonic()
        done = subprocess.run(command, input=stdin.encode(), capture_output=True, timeout=100,
                              cwd=self.folder, env=environment)
        took = time.monotonic() - start
        # The C runtime writes text with CR LF line ends.
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        with open(log, encoding="ascii") as wire:
            return Run(done.returncode, out, err, wire.read().splitlines(), took)


failures = []


def check(condition, what, run=None):
    if not condition:
        detail = ""
        if run is not None:
            detail = "\n  exit %d\n  stdout: %r\n  stderr: %r" % (run.code, run.out, run.err)
        failures.append(what + detail)


def case_list(h):
    run = h.run(["--printer", "5742", "--printer", "5740", "--printer", "5741", "--detached"],
                ["list"])
    check(run.code == 0, "list exits 0", run)
    paths = [line.split()[0] for line in run.out.splitlines() if line.strip()]
    check(paths == [device("5740", 2), device("5742", 1)],
          "list shows the attached printers, lowest product ID first", run)
    listed = h.run(["--printer", "5740", "--printer", "5741"], ["list", "--json"])
    check(listed.code == 0, "list --json exits 0", listed)
    try:
        entries = json.loads(listed.out)
        check([entry.get("device") for entry in entries] == [device("5740", 1), device("5741", 2)],
              "list --json names each printer by its path", listed)
    except ValueError:
        check(False, "list --json prints JSON", listed)
    none = h.run(["--detached"], ["list"])
    check(none.code == 3, "list without a printer exits 3", none)
    check(not any(word in none.err for word in LINUX_WORDS), "no Linux remedy", none)


def case_list_place(h):
    """Where each printer sits is what Windows recorded: the location Device Manager shows, or
    without one the instance's name; never an empty bus and port."""
    run = h.run(["--printer", "5740", "--printer", "5741"], ["list"])
    check(run.out == "%s  5740  Port_#0001.Hub_#0001  accessible\n"
          "%s  5741  Port_#0002.Hub_#0001  accessible\n" % (device("5740", 1), device("5741", 2)),
          "list shows each printer's location", run)
    def unlocated(instance):
        return [["reg", "delete", RECORDS + "\\VID_0483&PID_5741\\" + instance, "/v",
                 "LocationInformation", "/f"]]
    listed = h.run(["--printer", "5740", "--printer", "5741"], ["list", "--json"],
                   before=unlocated("SIM2"))
    try:
        entries = json.loads(listed.out)
    except ValueError:
        entries = None
    check(entries == [
        {"device": device("5740", 1), "productId": "5740", "instance": "SIM1",
         "location": "Port_#0001.Hub_#0001", "accessible": True},
        {"device": device("5741", 2), "productId": "5741", "instance": "SIM2",
         "location": None, "accessible": True}], "list --json gives instance and location",
          listed)
    text = h.run(["--printer", "5741"], ["list"], before=unlocated("SIM1"))
    check(text.out == "%s  5741  instance SIM1  accessible\n" % device("5741", 1),
          "a record without a location is shown by its instance", text)


def case_help(h):
    """The help names Windows' remedies, in every command's help."""
    texts = []
    for arguments in (["--help"], *[[command, "--help"] for command in
                                    ("list", "read", "write", "export", "apply")]):
        run = h.run([], arguments)
        check(run.code == 0, "printer-wifi.exe %s exits 0" % " ".join(arguments), run)
        texts.append(run.out)
        for word in LINUX_WORDS:
            check(word not in run.out, "%s: no %r" % (" ".join(arguments), word), run)
    check("  4  permission denied opening the printer (another program has it open" in texts[0]
          and "see Device Manager" in texts[0], "exit code 4 names Windows' causes", None)


def case_read(h):
    run = h.run(["--ssid", "WineNet", "--ip", "10.0.0.7"], ["read"])
    check(run.code == 0, "read exits 0", run)
    expected = ("device:     %s\nmode:       STA\nssid:       WineNet\nencryption: WPA2_PSK\n"
                "password:   ********\nip:         10.0.0.7\nnetmask:    255.255.255.0\n"
                "gateway:    192.168.1.1\n") % device("5740", 1)
    check(run.out == expected, "read shows the seven values", run)
    check(run.sets() == [], "read sends no set", run)


def case_write(h):
    run = h.run(["--reset-delay", "300"], ["write", "--ssid", "Office", "--verify"])
    check(run.code == 0, "write exits 0", run)
    check(run.out == "%s: saved, restarted, verified\n" % device("5740", 1),
          "write saves, restarts and verifies", run)
    check(run.commands() == ["reg_value_save", "power_reset"], "write stores and restarts", run)
    check(any("53 53 49 44" in line and "4F 66 66 69 63 65" in line for line in run.sets()),
          "the SSID Office is sent", run)

    same = h.run([], ["write", "--ssid", "PrinterNet"])
    check(same.code == 0, "an unchanged write exits 0", same)
    check(same.out == "%s: unchanged\n" % device("5740", 1), "an unchanged write says so", same)
    check(same.sets() == [], "an unchanged write sends nothing", same)


def case_check(h):
    run = h.run([], ["write", "--ssid", "Office", "--check"])
    check(run.code == 0, "--check exits 0", run)
    check(run.out == '%s: would change 1 value\n  ssid:       "PrinterNet" -> "Office"\n'
          % device("5740", 1), "--check shows the change", run)
    check(run.sets() == [], "--check sends nothing", run)
    bad = h.run([], ["write", "--ssid", "no spaces", "--check"])
    check(bad.code == 2, "an invalid SSID exits 2", bad)


def case_export_apply(h):
    exported = h.run(["--ssid", "Shop-Net", "--ip", "10.1.2.3"], ["export", "shop.json"])
    check(exported.code == 0, "export exits 0", exported)
    check(exported.out == "%s: profile written to shop.json (password left out)\n"
          % device("5740", 1), "export says where the profile went", exported)
    with open(os.path.join(h.folder, "shop.json"), encoding="utf-8") as profile:
        values = json.load(profile)
    check(values.get("ssid") == "Shop-Net" and values.get("ip") == "10.1.2.3"
          and "password" not in values, "the profile holds the values but the password")

    applied = h.run(["--reset-delay", "300"], ["apply", "shop.json", "--verify"])
    check(applied.code == 0, "apply exits 0", applied)
    check("%s: saved, restarted, verified" % device("5740", 1) in applied.out,
          "apply writes, restarts and verifies", applied)
    check(applied.commands() == ["reg_value_save", "power_reset"], "apply stores and restarts",
          applied)


def case_apply_all(h):
    with open(os.path.join(h.folder, "fleet.json"), "w", encoding="utf-8") as profile:
        json.dump({"ssid": "Fleet", "ip": "dynamic"}, profile)
    # The reference: the same apply to one printer.
    one = h.run(["--reset-delay", "2000"], ["apply", "fleet.json", "--all", "--verify"])
    check(one.code == 0, "apply --all to one printer exits 0", one)
    printers = ["--reset-delay", "2000"]
    for product in ("5743", "5740", "5742", "5741"):
        printers += ["--printer", product]
    run = h.run(printers, ["apply", "fleet.json", "--all", "--verify"])
    check(run.code == 0, "apply --all exits 0", run)
    expected = "".join("%s: saved, restarted, verified\n" % device(product, instance)
                       for product, instance in (("5740", 2), ("5741", 4), ("5742", 3),
                                                 ("5743", 1)))
    # Each line as its printer ends.
    check(sorted(run.out.splitlines(True)) == sorted(expected.splitlines(True)),
          "every printer is saved, restarted and verified, each once", run)
    check(sorted(run.commands()) == ["power_reset"] * 4 + ["reg_value_save"] * 4,
          "each printer stores once", run)
    # The printers are written side by side: by the wire log's times, every printer's first set
    # came before any printer's restart was answered.
    spans = run.writes()
    check(len(spans) == 4 and all(end is not None for _, end in spans.values())
          and max(first for first, _ in spans.values()) < min(end for _, end in spans.values()),
          "the four writes overlap: %r" % spans, run)
    # The restarts run side by side: four take far less than two times one, which one after
    # another would pass by three restarts.
    check(run.took < 2 * one.took,
          "apply --all --verify to four took %.1f s, to one %.1f s" % (run.took, one.took), run)


def case_unplug(h):
    run = h.run(["--fault", "unplug@WIFI_CONFIG_GATEWAY"], ["write", "--ssid", "Office"])
    check(run.code == 3, "an unplug during a save exits 3", run)
    check("%s: the printer was unplugged at key WIFI_CONFIG_GATEWAY" % device("5740", 1)
          in run.err, "the unplug is named with its key", run)
    check(run.commands() == [], "nothing is stored", run)


def case_no_answer(h):
    reference = h.run([], ["read"])
    check(reference.code == 0, "a read of a printer that answers exits 0", reference)
    run = h.run(["--always-fault", "no-answer"], ["read"])
    check(run.code == 6, "a silent printer exits 6", run)
    check(run.err == "printer-wifi: %s: no answer within 2000 ms at key WIFI_CONFIG_MODE\n"
          % device("5740", 1), "the silence is named with its key", run)
    # At most one time-out of 2 s (and Wine's start, which varies) more than a read that is
    # answered, not the driver's own wait.
    check(run.took - reference.took < 4.0,
          "a silent printer ends at its time-out (%.1f s, answered %.1f s)"
          % (run.took, reference.took), run)


def case_password_stdin(h):
    # A password piped in ends with the line end its writer gave it, or none.
    for given in ("Wine-pass1\r\n", "Wine-pass1\n", "Wine-pass1"):
        run = h.run([], ["write", "--password-stdin"], stdin=given)
        check(run.code == 0, "--password-stdin with %r exits 0" % given, run)
        sent = [bytes.fromhex("".join(line.split()[2:])) for line in run.sets()]
        passwords = [data for data in sent if b"WIFI_CONFIG_PASSWORD" in data]
        # The value's text ends in a NUL of its own.
        check(len(passwords) == 1 and passwords[0].endswith(b"\x00Wine-pass1\x00"),
              "the password %r is sent without its line end: %r" % (given, passwords), run)


def case_restart_wait(h):
    # A printer that stays on the bus for 1 s after answering "power_reset", then restarts and
    # comes back with another SSID: --verify reads only what it came back with.
    linger, delay = 1.0, 0.3
    run = h.run(["--reset-linger", "1000", "--reset-delay", "300", "--after-reset",
                 "ssid=Factory"], ["write", "--ssid", "Office", "--verify"])
    check(run.code == 7, "a printer that came back with other values fails --verify", run)
    check(run.err == 'printer-wifi: %s: verify failed: ssid is "Factory", not "Office"\n'
          % device("5740", 1), "--verify read the values after the restart", run)
    restarted = run.answers_to("power_reset")
    reads = [time for time, line in run.timed
             if line[5] == ">" and restarted and time > restarted[0]]
    check(len(restarted) == 1 and len(reads) == 7 and reads[0] >= restarted[0] + linger + delay,
          "the read-back began only after the printer left and came back", run)

    # One that never leaves is taken as back after the few seconds a restart takes to begin,
    # not after the restart wait of 20 s. The reference: the same write to one that restarts.
    restarts = h.run(["--reset-delay", "300"], ["write", "--ssid", "Lab", "--verify"])
    check(restarts.code == 0, "a write to a printer that restarts exits 0", restarts)
    stays = h.run(["--ignore-reset"], ["write", "--ssid", "Lab", "--verify"])
    check(stays.code == 0 and stays.out == "%s: saved, restarted, verified\n" % device("5740", 1),
          "a printer that never leaves is read back as it is", stays)
    extra = stays.took - restarts.took
    check(4.5 <= extra < 12.5, "the printer that stays took %.1f s more than one that restarts"
          % extra, stays)


def case_json_schemas(h):
    """Every --json output, failures included, fits the published schemas."""
    schemas = SchemaFiles(h.args.schemas, h.args.jsonschema)
    first, second = device("5740", 1), device("5741", 2)
    with open(os.path.join(h.folder, "shop.json"), "w", encoding="utf-8") as profile:
        json.dump({"ssid": "Shop-Net", "ip": "dynamic"}, profile)
    with open(os.path.join(h.folder, "bad.json"), "w", encoding="utf-8") as profile:
        json.dump({"sssid": "Shop-Net"}, profile)
    two = ["--printer", "5740", "--printer", "5741"]
    runs = [
        ("list.json", two, ["list", "--json"], 0),
        ("list.json", ["--detached"], ["list", "--json"], 3),
        ("read.json", two, ["read", "--device", first, "--json"], 0),
        ("read.json", two, ["read", "--device", first, "--json", "--show-password"], 0),
        ("read.json", two, ["read", "--json"], 2),
        ("read.json", [], ["read", "--device", device("574f", 9), "--json"], 3),
        ("read.json", ["--always-fault", "no-answer"], ["read", "--json"], 6),
        ("write.json", [], ["write", "--check", "--json", "--ssid", "Office", "--mode", "ap",
                            "--ip", "192.168.4.1"], 0),
        ("write.json", [], ["write", "--ssid", "Office", "--no-restart", "--json"], 0),
        ("write.json", ["--reset-delay", "300"], ["write", "--ssid", "Back", "--verify",
                                                  "--json"], 0),
        ("write.json", [], ["write", "--ssid", "Shop Net", "--json"], 2),
        ("write.json", ["--fault", "unplug@WIFI_CONFIG_GATEWAY"],
         ["write", "--ssid", "Office", "--json"], 3),
        ("apply.json", two + ["--fault", "no-answer@WIFI_CONFIG_GATEWAY"],
         ["apply", "shop.json", "--all", "--no-restart", "--json"], 6),
        ("apply.json", two, ["apply", "shop.json", "--all", "--check", "--json"], 0),
        ("apply.json", two, ["apply", "bad.json", "--all", "--json"], 2),
        ("profile.json", [], ["export", "-"], 0),
        ("profile.json", [], ["read", "--json"], 0),
    ]
    for schema, simulator, arguments, code in runs:
        run = h.run(simulator, arguments)
        what = "printer-wifi.exe " + " ".join(arguments)
        check(run.code == code, "%s exits %d" % (what, code), run)
        try:
            document = json.loads(run.out)
        except ValueError:
            check(False, "%s prints JSON" % what, run)
            continue
        for error in schemas.errors(schema, document):
            check(False, "%s does not fit %s %s" % (what, schema, error), run)
        if arguments[:2] == ["list", "--json"] and code == 0:
            check([entry.get("device") for entry in document] == [first, second],
                  "list --json names both printers", run)
    read = h.run([], ["read", "--json"])
    with open(os.path.join(h.folder, "read.json"), "w", encoding="utf-8") as profile:
        profile.write(read.out)
    applied = h.run([], ["apply", "read.json", "--json"])
    check(applied.code == 0, "apply takes what read --json printed", applied)


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("--sim", "--prefix", "--wine", "--exe"):
        parser.add_argument(option, required=True)
    parser.add_argument("--schemas")
    parser.add_argument("--jsonschema")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        CASES[args.case](Harness(args, folder))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
