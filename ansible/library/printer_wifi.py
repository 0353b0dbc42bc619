#!/usr/bin/python3
# Copyright: the printer-wifi-config authors
# MIT License (see LICENSE)
"""Ansible module over printer-wifi: the Wi-Fi of the USB printers attached to a host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_wifi
short_description: Set up the Wi-Fi of USB printers attached to the host
description:
  - Writes the Wi-Fi values of one printer, or of every printer attached to the host, with
    C(printer-wifi apply --json). Values left out keep each printer's own.
  - A printer that already holds the values is left alone; the task changes only when a
    printer was written. Check mode reads the printers and reports what would change.
  - The password goes to the tool on standard input, never on its command line.
options:
  device:
    description: The printer, as C(printer-wifi list) shows it (usb:0483:5740@1-2). Without
      it and without I(all), the only printer attached.
    type: str
  all:
    description: Every printer attached to the host.
    type: bool
    default: false
  mode:
    description: Station or access point mode.
    type: str
    choices: [sta, ap]
  ssid:
    description: The network name (A-Z a-z 0-9 - _ . only).
    type: str
  encryption:
    description: AUTO, WEP, WPA_PSK, WPA2_PSK, WPA_WPA2_PSK or WPA2_ENTERPRISE.
    type: str
  password:
    description: The Wi-Fi password; it must fit the encryption.
    type: str
  ip:
    description: The address (four decimal numbers with dots), or C(dynamic) for one assigned
      by the network (station mode only).
    type: str
  dynamic:
    description: The same as I(ip=dynamic).
    type: bool
    default: false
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
  verify:
    description: Wait for each restarted printer to come back and read its values again.
    type: bool
    default: false
  executable:
    description: The printer-wifi program; found on PATH when left out.
    type: path
"""

EXAMPLES = r"""
- name: Every printer on the shop's network
  printer_wifi:
    all: true
    ssid: Shop-Net
    encryption: WPA2_PSK
    password: "{{ shop_wifi_password }}"
    ip: dynamic
    verify: true
"""

RETURN = r"""
results:
  description: One result per printer, as printer-wifi --json gives it (device, ok, exitCode,
    changed, and error, or restarted, verified and settings, or in check mode changes).
  returned: always
  type: list
  elements: dict
rc:
  description: The exit code of printer-wifi.
  returned: always
  type: int
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule

# Profile fields, as printer-wifi export writes them, and the options that give them.
PROFILE_FIELDS = ("mode", "ssid", "encryption", "ip", "netmask", "gateway")


def profile_of(params):
    profile = {}
    for field in PROFILE_FIELDS:
        if params[field] is not None:
            profile[field] = params[field]
    if params["dynamic"]:
        profile["ip"] = "dynamic"
    return profile


def command_of(module, executable, profile_path):
    params = module.params
    command = [executable, "apply", profile_path, "--json"]
    if params["all"]:
        command.append("--all")
    elif params["device"]:
        command += ["--device", params["device"]]
    if params["password"] is not None:
        command.append("--password-stdin")
    if not params["restart"]:
        command.append("--no-restart")
    if module.check_mode:
        command.append("--check")
    elif params["verify"]:
        command.append("--verify")
    return command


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


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str"),
            all=dict(type="bool", default=False),
            mode=dict(type="str", choices=["sta", "ap"]),
            ssid=dict(type="str"),
            encryption=dict(type="str"),
            password=dict(type="str", no_log=True),
            ip=dict(type="str"),
            dynamic=dict(type="bool", default=False),
            netmask=dict(type="str"),
            gateway=dict(type="str"),
            restart=dict(type="bool", default=True),
            verify=dict(type="bool", default=False),
            executable=dict(type="path"),
        ),
        mutually_exclusive=[("device", "all"), ("dynamic", "ip")],
        supports_check_mode=True,
    )
    params = module.params
    executable = params["executable"] or module.get_bin_path("printer-wifi", required=True)

    # The profile holds no password; it still goes where only this user may read it.
    descriptor, profile_path = tempfile.mkstemp(prefix="printer-wifi-", suffix=".json")
    try:
        with os.fdopen(descriptor, "w") as profile:
            json.dump(profile_of(params), profile)
        data = None
        if params["password"] is not None:
            data = params["password"] + "\n"
        rc, stdout, stderr = module.run_command(
            command_of(module, executable, profile_path), data=data, binary_data=True
        )
    finally:
        os.unlink(profile_path)

    results = parse_results(stdout)
    changed = any(r.get("changed") for r in results)
    if rc != 0:
        module.fail_json(
            msg=reason_of(results, stderr), rc=rc, changed=changed, results=results,
            stderr=stderr
        )
    module.exit_json(changed=changed, rc=rc, results=results)


if __name__ == "__main__":
    main()
