#!/usr/bin/env python3
"""Ansible's own sanity checks on the module, as ansible-test runs them on a collection:
validate-modules (documentation, argument spec, return values) and the shebang test, both
from ansible-core's installed files, under the Python that runs ansible-playbook.

    validate_module.py MODULE SCRATCH
"""

import json
import os
import shutil
import subprocess
import sys

MODULE, SCRATCH = sys.argv[1:3]
COLLECTION = os.path.join("ansible_collections", "printerwifi", "tools")
TARGET = os.path.join("plugins", "modules", os.path.basename(MODULE))
# ansible-test's ignore file would hold this line too: the project, and so the module, is MIT.
IGNORED = {"missing-gplv3-license"}


def ansible_python():
    with open(shutil.which("ansible-playbook"), encoding="utf-8") as script:
        return script.readline()[2:].strip().split()[0]


python = ansible_python()
sanity = subprocess.run(
    [python, "-c", "import ansible_test, os; print(os.path.dirname(ansible_test.__file__))"],
    capture_output=True, text=True, check=True).stdout.strip()
sanity = os.path.join(sanity, "_util", "controller", "sanity")

shutil.rmtree(SCRATCH, ignore_errors=True)
root = os.path.join(SCRATCH, COLLECTION)
os.makedirs(os.path.join(root, os.path.dirname(TARGET)))
shutil.copy2(MODULE, os.path.join(root, TARGET))  # with its mode: the shebang test reads it
env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=SCRATCH)

failures = []
validate = subprocess.run(
    [python, os.path.join(sanity, "validate-modules", "validate.py"), "--format", "json",
     "--arg-spec", "--collection", COLLECTION, TARGET],
    cwd=root, env=env, capture_output=True, text=True, check=False)
if validate.returncode not in (0, 3) or validate.stderr:
    failures.append("validate-modules did not run (exit %d): %s"
                    % (validate.returncode, validate.stderr))
else:
    for path, report in json.loads(validate.stdout or "{}").items():
        for error in report.get("errors", []):
            if error["code"] not in IGNORED:
                failures.append("%s: %s: %s" % (path, error["code"], error["msg"]))

shebang = subprocess.run([python, os.path.join(sanity, "code-smell", "shebang.py"), TARGET],
                         cwd=root, capture_output=True, text=True, check=False)
failures += [line for line in (shebang.stdout + shebang.stderr).splitlines() if line]
if shebang.returncode != 0:
    failures.append("the shebang test exited with %d" % shebang.returncode)

for failure in failures:
    print("FAIL: " + failure, file=sys.stderr)
print("%d problems" % len(failures) if failures else "validate-modules and shebang: no problems")
sys.exit(1 if failures else 0)
