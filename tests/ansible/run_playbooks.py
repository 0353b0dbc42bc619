#!/usr/bin/env python3
"""The example playbook run by the real ansible-playbook against the printers of the
printer-sim this runs under, its module found in the collection by its full name: a check-mode
run with its diff, a first run, a second run, the password from a vault and from nowhere,
refused values, and a task right after a restart.

    run_playbooks.py PLAYBOOK COLLECTIONS_PATH COLLECTION TOOL_DIR WIRE_LOG
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PLAYBOOK, COLLECTIONS_PATH, COLLECTION, TOOL_DIR, WIRE_LOG = sys.argv[1:6]
PASSWORD = "Shop-pw 2024"
VAULT_PASSWORD = "Vault-pw 2025"
PRINTERS = ("5740", "5741", "5742")

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def wire_lines():
    with open(WIRE_LOG, encoding="ascii") as log:
        return log.read().splitlines()


def requests(lines, printer):
    """The request frames sent to printer, as lists of hex bytes."""
    prefix = printer + " > "
    return [line[len(prefix):].split() for line in lines if line.startswith(prefix)]


def is_set(frame):
    return len(frame) > 4 and frame[4] == "30"


def frame_names(frame):
    return bytes.fromhex("".join(frame[10:])).split(b"\0")[0].decode("latin-1")


def play(work, *arguments, ssid="Shop-Net", password=PASSWORD, playbook=PLAYBOOK,
         inventory="localhost,", secret=None):
    """One ansible-playbook run: the last task's result (from the tree callback), the recap
    counts and the new lines of the wire log. PASSWORD comes in SHOP_WIFI_PASSWORD, another
    password as an extra variable, None as neither; secret is a password from elsewhere, which
    the output must not show either."""
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    env = dict(os.environ)
    # The module only from the collection, not a library folder; the password only as asked.
    env.pop("ANSIBLE_LIBRARY", None)
    env.pop("SHOP_WIFI_PASSWORD", None)
    env.update(
        HOME=work,  # the user's ansible.cfg and ~/.ansible neither count nor change
        ANSIBLE_COLLECTIONS_PATH=COLLECTIONS_PATH,
        ANSIBLE_LOCAL_TEMP=os.path.join(work, "local"),
        ANSIBLE_REMOTE_TEMP=os.path.join(work, "remote"),
        ANSIBLE_CALLBACKS_ENABLED="tree",
        ANSIBLE_CALLBACK_TREE_DIR=tree,
        ANSIBLE_NOCOLOR="1",
        ANSIBLE_RETRY_FILES_ENABLED="0",
        ANSIBLE_PYTHON_INTERPRETER="auto_silent",
        PATH=TOOL_DIR + os.pathsep + env.get("PATH", ""),
    )
    if password == PASSWORD:
        env["SHOP_WIFI_PASSWORD"] = PASSWORD
    # Another password comes as an extra variable: an environment variable cannot hold NUL.
    extra_vars = {"shop_ssid": ssid}
    if password not in (PASSWORD, None):
        extra_vars["shop_wifi_password"] = password
    before = len(wire_lines())
    run = subprocess.run(
        ["ansible-playbook", "-i", inventory, "-c", "local", playbook,
         "-e", json.dumps(extra_vars), *arguments],
        env=env, capture_output=True, text=True, timeout=120, check=False)
    output = run.stdout + run.stderr
    recap = re.search(r"localhost\s*:\s*ok=(\d+)\s+changed=(\d+).*failed=(\d+)", output)
    try:
        with open(os.path.join(tree, "localhost"), encoding="utf-8") as result_file:
            result = json.load(result_file)
    except FileNotFoundError:
        result = {}
        expect(False, "no task ran on localhost: " + output)
    for hidden in (password, secret):
        expect(hidden is None or hidden not in output,
               "the password appears in ansible-playbook's output")
    return {
        "rc": run.returncode,
        "changed": int(recap.group(2)) if recap else -1,
        "failed": int(recap.group(3)) if recap else -1,
        "result": result,
        "wire": wire_lines()[before:],
        "output": output,
    }


def passwords_sent(wire, printer):
    """The password frames sent to printer, as one hex string each."""
    return ["".join(frame) for frame in requests(wire, printer)
            if is_set(frame) and frame_names(frame) == "WIFI_CONFIG_PASSWORD"]


def results_of(run):
    return {(r.get("device") or "?")[9:13]: r for r in run["result"].get("results", [])}


with tempfile.TemporaryDirectory() as work:
    # Check mode: a change is reported, and only gets reach the printers.
    check = play(work, "--check", "--diff")
    expect(check["rc"] == 0 and check["changed"] == 1, "check mode reports a change: "
           + check["output"])
    # The diff: one per printer, from the tool's changes, the password only as changed.
    for printer in PRINTERS:
        expect(re.search(r"^\+\+\+ after: usb:0483:%s@" % printer, check["output"], re.M),
               "check mode shows a diff for " + printer + ": " + check["output"])
    expect(len(re.findall(r"^-ssid: PrinterNet$", check["output"], re.M)) == 3
           and len(re.findall(r"^\+ssid: Shop-Net$", check["output"], re.M)) == 3,
           "the diff shows each printer's SSID before and after")
    expect(len(re.findall(r"^\+password: \(hidden, changed\)$", check["output"], re.M)) == 3,
           "the diff says that each password changes")
    expect(sorted(results_of(check)) == list(PRINTERS), "check mode reads all three printers")
    for printer in PRINTERS:
        sent = requests(check["wire"], printer)
        expect(len(sent) == 7, "check mode sends the seven gets to " + printer)
        expect(not any(is_set(frame) for frame in sent), "check mode sends no set to " + printer)

    # The first run writes, stores, restarts and verifies all three.
    first = play(work, "--diff")
    expect(first["rc"] == 0 and first["changed"] == 1, "the first run changes: "
           + first["output"])
    for printer, result in sorted(results_of(first).items()):
        expect(result.get("changed") and result.get("verified"),
               "the first run changed and verified " + printer)
        settings = result.get("settings", {})
        expect(settings.get("mode") == "STA" and settings.get("encryption") == "WPA2_PSK",
               "the results spell mode and encryption as the playbook does: " + repr(settings))
    expect(sorted(results_of(first)) == list(PRINTERS), "the first run writes three printers")
    for printer in PRINTERS:
        names = [frame_names(frame) for frame in requests(first["wire"], printer)
                 if is_set(frame)]
        expect(names[-3:] == ["WIFI_CONFIG_GATEWAY", "reg_value_save", "power_reset"],
               "the first run stores and restarts " + printer + ": " + repr(names))
        passwords = passwords_sent(first["wire"], printer)
        expect(len(passwords) == 1 and PASSWORD.encode().hex().upper() in passwords[0],
               "the password from the playbook reaches " + printer)

    # The second run finds every printer holding the values and sends no set at all.
    second = play(work)
    expect(second["rc"] == 0 and second["changed"] == 0, "the second run changes nothing: "
           + second["output"])
    for printer in PRINTERS:
        expect(results_of(second).get(printer, {}).get("changed") is False,
               "the second run leaves " + printer + " unchanged")
        expect(not any(is_set(frame) for frame in requests(second["wire"], printer)),
               "the second run sends no set to " + printer)

    # The password from a vault beside the inventory, as the README says, and no
    # SHOP_WIFI_PASSWORD: a new password, so every printer changes.
    inventory = os.path.join(work, "inventory")
    os.makedirs(os.path.join(inventory, "group_vars", "all"))
    with open(os.path.join(inventory, "hosts"), "w", encoding="utf-8") as hosts:
        hosts.write("localhost\n")
    vault_key = os.path.join(work, "vault-key")
    with open(vault_key, "w", encoding="utf-8") as key:
        key.write("the test's vault key\n")
    vaulted_variable = subprocess.run(
        ["ansible-vault", "encrypt_string", "--vault-password-file", vault_key,
         "--stdin-name", "shop_wifi_password"], input=VAULT_PASSWORD, capture_output=True,
        env=dict(os.environ, HOME=work), text=True, timeout=60, check=True).stdout
    with open(os.path.join(inventory, "group_vars", "all", "vault.yml"), "w",
              encoding="utf-8") as vault:
        vault.write(vaulted_variable)
    vaulted = play(work, "--vault-password-file", vault_key, password=None,
                   inventory=os.path.join(inventory, "hosts"), secret=VAULT_PASSWORD)
    expect(vaulted["rc"] == 0 and vaulted["changed"] == 1,
           "the password from the vault changes the printers: " + vaulted["output"])
    for printer in PRINTERS:
        passwords = passwords_sent(vaulted["wire"], printer)
        expect(len(passwords) == 1 and VAULT_PASSWORD.encode().hex().upper() in passwords[0],
               "the password from the vault reaches " + printer)

    # Neither a vault nor SHOP_WIFI_PASSWORD: the play says so before any printer is touched.
    bare = play(work, password=None)
    expect(bare["rc"] != 0 and bare["failed"] == 1, "a play without a password fails")
    expect("SHOP_WIFI_PASSWORD" in bare["result"].get("msg", ""),
           "a play without a password says where one comes from: "
           + bare["result"].get("msg", ""))
    expect(bare["wire"] == [], "a play without a password reaches no printer")

    # A value the tool refuses fails the task with its reason and exit code, nothing sent.
    refused = play(work, ssid="Shop Net")
    expect(refused["rc"] != 0 and refused["failed"] == 1, "a refused value fails the task")
    expect(refused["result"].get("rc") == 2, "the task gives the tool's exit code 2")
    expect("may hold only A-Z a-z 0-9" in refused["result"].get("msg", ""),
           "the task gives the tool's reason: " + refused["result"].get("msg", ""))
    expect(refused["wire"] == [], "a refused value reaches no printer")

    # A password that one line of standard input cannot carry whole is refused by the module.
    for cut in ("Shop-pw\n2024", "Shop-pw\r2024", "Shop-pw\x002024"):
        torn = play(work, password=cut)
        expect(torn["rc"] != 0 and torn["failed"] == 1, "a password %r fails the task" % cut)
        expect(any(word in torn["result"].get("msg", "") for word in
                   ("line break", "carriage return", "NUL")),
               "the task says why it refuses %r: %s" % (cut, torn["result"].get("msg", "")))
        expect(torn["wire"] == [], "a password %r reaches no printer" % cut)

    # A task right after a write with restart finds every printer back on the bus.
    after_restart = os.path.join(work, "after_restart.yml")
    with open(after_restart, "w", encoding="utf-8") as playbook:
        playbook.write("""- hosts: all
  gather_facts: false
  tasks:
    - %s.printer_wifi: {all: true, ssid: After-Net}
    - %s.printer_wifi: {all: true, ssid: After-Net}
      check_mode: true
""" % (COLLECTION, COLLECTION))
    back = play(work, playbook=after_restart)
    expect(back["rc"] == 0 and back["failed"] == 0,
           "the task after a restart finds the printers: " + back["output"])
    expect(sorted(results_of(back)) == list(PRINTERS)
           and not any(r.get("changed") for r in results_of(back).values()),
           "the task after a restart reads all three, holding the values")

print("ansible: %d checks failed" % len(failures) if failures else "ansible: all checks held")
sys.exit(1 if failures else 0)
