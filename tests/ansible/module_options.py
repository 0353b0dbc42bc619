#!/usr/bin/env python3
"""The module's value options against schema/profile.json, the profile that printer-wifi exports
and applies: one option for each field, with the field's choices where it has some, each value
the task is given reaching the profile the module hands to the tool (the password on standard
input instead), and each field's change shown in the diff.

    module_options.py MODULE SCHEMA_DIR
"""

import glob
import json
import os
import sys
import types
import unittest

import jsonschema

MODULE, SCHEMA_DIR = sys.argv[1:3]
# The options that say which printers and how, not what they are to hold.
CONTROL_OPTIONS = {"device", "all", "restart", "wait", "executable"}
# A value for each field that fits the schema, for a field without choices.
SAMPLES = {"ssid": "Shop-Net", "password": "Shop-pw 2024", "ip": "192.168.1.50",
           "netmask": "255.255.255.0", "gateway": "192.168.1.1"}


class OptionsTaken(Exception):
    """Stops the module's main once it has given AnsibleModule its options."""


def load_module():
    """The module's file as a Python module, without running its main."""
    module = types.ModuleType("printer_wifi")
    module.__file__ = MODULE
    with open(MODULE, encoding="utf-8") as source:
        exec(compile(source.read(), MODULE, "exec"), module.__dict__)
    return module


def options_of(module):
    """The options that the module's main gives AnsibleModule, by name."""
    taken = {}

    def recorder(**arguments):
        taken.update(arguments)
        raise OptionsTaken()

    module.AnsibleModule = recorder
    try:
        module.main()
    except OptionsTaken:
        pass
    return taken["argument_spec"]


def load_schemas():
    schemas = {}
    for path in glob.glob(os.path.join(SCHEMA_DIR, "*.json")):
        with open(path, encoding="utf-8") as schema_file:
            schemas[os.path.basename(path)] = json.load(schema_file)
    return schemas


class ModuleAgainstProfile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.module = load_module()
        cls.options = options_of(load_module())
        cls.schemas = load_schemas()
        cls.fields = cls.schemas["profile.json"]["properties"]

    def sample(self, field):
        if "enum" in self.fields[field]:
            return self.fields[field]["enum"][-1]
        return SAMPLES.get(field, "a value")

    def unset(self):
        """The module's parameters as Ansible gives them for a task without values."""
        params = dict.fromkeys(self.fields)
        params.update({name: option.get("default") for name, option in self.options.items()})
        return params

    def test_one_value_option_for_each_field(self):
        value_options = set(self.options) - CONTROL_OPTIONS
        self.assertEqual(value_options, set(self.fields),
                         "the module's value options are not the profile's fields")

    def test_each_field_with_its_choices(self):
        for field, schema in sorted(self.fields.items()):
            with self.subTest(field=field):
                option = self.options.get(field)
                self.assertIsNotNone(option, "no option %s" % field)
                self.assertEqual(option.get("type"), "str")
                choices = option.get("choices")
                self.assertEqual(sorted(choices) if choices else None,
                                 sorted(schema["enum"]) if "enum" in schema else None)
                if choices:
                    self.assertEqual(len(set(choices)), len(choices), "a choice twice")

    def test_the_password_stays_out_of_logs(self):
        self.assertTrue(self.options["password"].get("no_log"))

    def test_every_value_reaches_the_tool(self):
        params = dict(self.unset(), **{field: self.sample(field) for field in self.fields})
        profile = self.module.profile_of(params)
        # The password goes on standard input, the other values in the profile.
        self.assertEqual(set(profile), set(self.fields) - {"password"})
        self.assertEqual(profile, {field: params[field] for field in profile})
        self.assertIn("--password-stdin",
                      self.module.command_of(params, "printer-wifi", "profile.json", False))
        store = {schema["$id"]: schema for schema in self.schemas.values()}
        schema = self.schemas["profile.json"]
        validator = jsonschema.Draft202012Validator(
            schema, resolver=jsonschema.RefResolver(schema["$id"], schema, store=store))
        self.assertEqual([error.message for error in validator.iter_errors(profile)], [])

    def test_a_value_left_out_stays_out(self):
        for field in self.fields:
            with self.subTest(field=field):
                given = dict(self.unset(), **{field: self.sample(field)})
                expected = {} if field == "password" else {field: given[field]}
                self.assertEqual(self.module.profile_of(given), expected)

    def test_each_fields_change_shows_in_the_diff(self):
        device = "usb:0483:5740@1-1"
        for field in self.fields:
            with self.subTest(field=field):
                change = ({"changed": True} if field == "password"
                          else {"from": "old-" + field, "to": "new-" + field})
                diffs = self.module.diff_of([{"device": device, "changes": {field: change}}])
                self.assertEqual(len(diffs), 1)
                if field == "password":
                    self.assertEqual(diffs[0]["after"], "password: (hidden, changed)\n")
                else:
                    self.assertEqual(diffs[0]["before"], "%s: old-%s\n" % (field, field))
                    self.assertEqual(diffs[0]["after"], "%s: new-%s\n" % (field, field))

    def test_the_diff_keeps_the_order_read_shows(self):
        order = list(self.fields)  # the schema lists them as read shows them
        changes = {field: {"changed": True} if field == "password" else {"from": "a", "to": "b"}
                   for field in reversed(order)}
        diff = self.module.diff_of([{"device": "d", "changes": changes}])[0]
        self.assertEqual([line.split(":")[0] for line in diff["after"].splitlines()], order)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
