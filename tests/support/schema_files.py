"""The JSON Schema files of schema/ as the tests hold output to them: each file checked as a
draft 2020-12 schema, and each document validated twice, in-process and by Debian's jsonschema
command run offline as the README tells users to run it."""

import glob
import json
import os
import subprocess
import tempfile

import jsonschema


class SchemaFiles:
    def __init__(self, folder, command):
        """folder: schema/; command: the jsonschema program."""
        self.folder = os.path.abspath(folder)
        self.command = command
        self.schemas = {}
        for path in sorted(glob.glob(os.path.join(self.folder, "*.json"))):
            with open(path, encoding="utf-8") as schema_file:
                schema = json.load(schema_file)
            jsonschema.Draft202012Validator.check_schema(schema)
            self.schemas[os.path.basename(path)] = schema
        self.store = {schema["$id"]: schema for schema in self.schemas.values()}

    def names(self):
        return set(self.schemas)

    def errors(self, name, document):
        """Why document does not fit the schema file name, one text each; none when it fits."""
        schema = self.schemas[name]
        validator = jsonschema.Draft202012Validator(
            schema, resolver=jsonschema.RefResolver(schema["$id"], schema, store=self.store))
        found = ["at /%s: %s" % ("/".join(map(str, error.absolute_path)), error.message)
                 for error in validator.iter_errors(document)]
        with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as instance:
            json.dump(document, instance)
            instance.flush()
            # The $ids are relative: the folder itself is where common.json is found.
            run = subprocess.run([self.command, "--base-uri", "file://%s/" % self.folder,
                                  "-i", instance.name, os.path.join(self.folder, name)],
                                 capture_output=True, text=True, timeout=60, check=False)
        if run.returncode != 0:
            lines = (run.stderr or run.stdout).strip().splitlines()
            found.append("the jsonschema command refuses it: %s"
                         % (lines[-1] if lines else "exit %d" % run.returncode))
        return found
