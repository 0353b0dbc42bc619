#!/usr/bin/python
# Copyright: (c) 2026, The printer-wifi-config developers
# MIT License (see LICENSE or https://opensource.org/licenses/MIT)
"""Ansible module over printer-wifi: the Wi-Fi of the USB printers attached to a host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_wifi
short_description: Set up the Wi-Fi of USB printers attached to the host
version_added: "1.0.0"
description:
  - Writes the Wi-Fi values of one printer, or of every printer attached to the host, with
    C(printer-wifi apply --json). Values left out keep each printer's own.
  - A printer that already holds the values is left alone; the task changes only when a
    printer was written. Check mode reads the printers and reports what would change.
  - The password goes to the tool on standard input, never on its command line.
author:
  - printer-wifi-config developers (@printerwifi)
requirements:
  - C(printer-wifi) on the host (package printer-wifi-config), and its udev rule or C(become)
    for access to the printers.
extends_documentation_fragment:
  - action_common_attributes
attributes:
  check_mode:
    support: full
    details: Reads each printer and reports what a write would change; nothing is sent.
  diff_mode:
    support: full
    details: One diff per printer, of the fields that change; a password shows only as
      changed, never its text.
  platform:
    platforms: posix
options:
  device:
    description:
      - The printer, as C(printer-wifi list) shows it (C(usb:0483:5740@1-2)).
      - Without it and without I(all), the only printer attached.
    type: str
  all:
    description: Every printer attached to the host.
    type: bool
    default: false
  mode:
    description: Station (C(STA)) or access point (C(AP)) mode.
    type: str
    choices: [STA, AP]
  ssid:
    description: The network name (A-Z a-z 0-9 - _ . only, at most 100 bytes).
    type: str
  encryption:
    description: The encryption; the password must fit it.
    type: str
    choices: [AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK, WPA2_ENTERPRISE]
  password:
    description:
      - The Wi-Fi password; it must fit the encryption.
      - A password holding a line break or a NUL byte is refused before anything runs.
    type: str
  ip:
    description: The address (four decimal numbers with dots), or C(dynamic) for one assigned
      by the network (station mode only).
    type: str
  netmask:
    description: The netmask, contiguous.
    type: str
  gateway:
    description: The gateway.
    type: str
  restart:
    description: Restart each printer written, so that it takes the values.
    type: bool
    default: true
  wait:
    description:
      - After a restart, wait until each printer is back (up to 20 s) before the task ends,
        so that the next task finds it. It is read again then, and the task fails if it does
        not hold the values written (C(printer-wifi --verify)).
      - With C(false) the task ends as soon as the printers were told to restart.
    type: bool
    default: true
    aliases: [verify]
  executable:
    description: The printer-wifi program; found on PATH when left out.
    type: path
notes:
  - The printers are written one after the other and then waited for together.
"""

EXAMPLES = r"""
- name: Every printer on the shop's network
  printerwifi.printer.printer_wifi:
    all: true
    mode: STA
    ssid: Shop-Net
    encryption: WPA2_PSK
    password: "{{ shop_wifi_password }}"
    ip: dynamic

- name: One printer with a fixed address, stored now and taken at its next start
  printerwifi.printer.printer_wifi:
    device: usb:0483:5740@1-2
    ip: 192.168.1.50
    netmask: 255.255.255.0
    gateway: 192.168.1.1
    restart: false
"""

RETURN = r"""
results:
  description: One result per printer, as C(printer-wifi apply --json) gives it.
  returned: always
  type: list
  elements: dict
  contains:
    device:
      description: The printer, as C(printer-wifi list) shows it; null when the tool failed
        before choosing one.
      type: str
      returned: always
      sample: usb:0483:5740@1-1
    ok:
      description: Whether everything asked for this printer succeeded.
      type: bool
      returned: always
    exitCode:
      description: The tool's exit code for this printer.
      type: int
      returned: always
      sample: 0
    changed:
      description: Whether the printer was written (in check mode, would be).
      type: bool
      returned: when the printer was read
    error:
      description: The reason this printer failed.
      type: str
      returned: on failure
    restarted:
      description: Whether the printer was told to restart.
      type: bool
      returned: when the values were stored
    verified:
      description: Whether the printer came back and holds the values written.
      type: bool
      returned: when the values were stored
    settings:
      description: The values written, without the password.
      type: dict
      returned: when the values were stored
      sample: {"mode": "STA", "ssid": "Shop-Net", "encryption": "WPA2_PSK", "ip": "dynamic",
               "netmask": "0.0.0.0", "gateway": "0.0.0.0", "passwordSet": true}
    changes:
      description: In check mode, each field that would change, with its C(from) and C(to);
        the password only says that it changes, with C(changed) true.
      type: dict
      returned: in check mode
      sample: {"ssid": {"from": "PrinterNet", "to": "Shop-Net"}, "password": {"changed": true}}
rc:
  description: The exit code of printer-wifi.
  returned: always
  type: int
  sample: 0
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule

# Profile fields, as printer-wifi export writes them, each given by the option of its name.
PROFILE_FIELDS = ("mode", "ssid", "encryption", "ip", "netmask", "gateway")
# The order in which printer-wifi read shows the fields.
FIELD_ORDER = {field: place for place, field in enumerate(
    ("mode", "ssid", "encryption", "password", "ip", "netmask", "gateway"))}
# --password-stdin takes one line; the 8-bit text refuses NUL.
UNCARRIED = {"\n": "a line break", "\r": "a carriage return", "\0": "a NUL byte"}


def profile_of(params):
    return {field: params[field] for field in PROFILE_FIELDS if params[field] is not None}


def command_of(params, executable, profile_path, check):
    command = [executable, "apply", profile_path, "--json"]
    if params["all"]:
        command.append("--all")
    elif params["device"]:
        command += ["--device", params["device"]]
    if params["password"] is not None:
        command.append("--password-stdin")
    if not params["restart"]:
        command.append("--no-restart")
    if check:
        command.append("--check")
    elif params["restart"] and params["wait"]:
        # The tool waits for a restarted printer as the first step of its read-back.
        command.append("--verify")
    return command


def uncarried_in(password):
    """What the password holds that one line of standard input cannot carry, or None."""
    found = [name for char, name in UNCARRIED.items() if char in password]
    return " and ".join(found) if found else None


def reason_of(results, stderr):
    """The tool's own words: each failed printer's error, or what it said on standard error."""
    errors = [r.get("error") for r in results if not r.get("ok") and r.get("error")]
    if errors:
        return "; ".join(errors)
    lines = [line for line in stderr.splitlines() if line.strip()]
    return lines[-1] if lines else "printer-wifi failed without a message"


def parse_results(stdout):
    try:
        parsed = json.loads(stdout)
    except ValueError:
        return []
    if isinstance(parsed, dict):
        return [parsed]
    return parsed if isinstance(parsed, list) else []


def shown(value):
    return "null" if value is None else str(value)


def diff_of(results):
    """One diff per printer that changes, from the tool's changes; a password stays hidden."""
    diffs = []
    for result in results:
        changes = result.get("changes") or {}
        if not changes:
            continue
        before, after = [], []
        for field in sorted(changes, key=lambda f: FIELD_ORDER.get(f, len(FIELD_ORDER))):
            change = changes[field]
            if field == "password":
                before.append("password: (hidden)")
                after.append("password: (hidden, changed)")
                continue
            before.append("%s: %s" % (field, shown(change.get("from"))))
            after.append("%s: %s" % (field, shown(change.get("to"))))
        device = shown(result.get("device"))
        diffs.append({
            "before_header": device, "after_header": device,
            "before": "\n".join(before) + "\n", "after": "\n".join(after) + "\n",
        })
    return diffs


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str"),
            all=dict(type="bool", default=False),
            mode=dict(type="str", choices=["STA", "AP"]),
            ssid=dict(type="str"),
            encryption=dict(type="str", choices=["AUTO", "WEP", "WPA_PSK", "WPA2_PSK",
                                                 "WPA_WPA2_PSK", "WPA2_ENTERPRISE"]),
            password=dict(type="str", no_log=True),
            ip=dict(type="str"),
            netmask=dict(type="str"),
            gateway=dict(type="str"),
            restart=dict(type="bool", default=True),
            wait=dict(type="bool", default=True, aliases=["verify"]),
            executable=dict(type="path"),
        ),
        mutually_exclusive=[("device", "all")],
        supports_check_mode=True,
    )
    params = module.params
    password = params["password"]
    if password is not None and uncarried_in(password):
        module.fail_json(
            msg="password holds %s, which printer-wifi cannot take on one line of standard "
                "input: nothing was sent to any printer" % uncarried_in(password),
            rc=2, changed=False, results=[])
    executable = params["executable"] or module.get_bin_path("printer-wifi", required=True)

    # The profile holds no password; it goes to the module's own temporary folder.
    descriptor, profile_path = tempfile.mkstemp(prefix="profile-", suffix=".json",
                                                dir=module.tmpdir)
    with os.fdopen(descriptor, "w") as profile:
        json.dump(profile_of(params), profile)
    data = None if password is None else password + "\n"

    def run(check):
        return module.run_command(command_of(params, executable, profile_path, check),
                                  data=data, binary_data=True)

    diff = []
    if module._diff and not module.check_mode:
        # What the write will change, read before it writes.
        check_rc, check_out, dummy = run(check=True)
        if check_rc == 0:
            diff = diff_of(parse_results(check_out))
    rc, stdout, stderr = run(check=module.check_mode)
    results = parse_results(stdout)
    if module._diff and module.check_mode:
        diff = diff_of(results)

    changed = any(r.get("changed") for r in results)
    extra = {"diff": diff} if module._diff else {}
    if rc != 0:
        module.fail_json(msg=reason_of(results, stderr), rc=rc, changed=changed,
                         results=results, stderr=stderr, **extra)
    module.exit_json(changed=changed, rc=rc, results=results, **extra)


if __name__ == "__main__":
    main()
