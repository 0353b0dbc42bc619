#!/usr/bin/env python3
"""ansible-test sanity on the collection, offline, with Debian's ansible-core and packages.

    sanity.py COLLECTION HOME

COLLECTION is a copy at .../ansible_collections/NAMESPACE/NAME; HOME is made anew for
ansible-test's own files. Most sanity tests run in a virtual environment of ansible-test's,
into which it installs pinned packages with pip; offline there is nothing to install from.
ansible-test names such an environment when it stops for want of pip, and takes one that holds
its marker as ready, so each is made here first: on this Python, with the system's packages
(python3-yaml, python3-jinja2, python3-voluptuous, pylint, python3-pycodestyle, yamllint) in
place of the pinned ones.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

COLLECTION, HOME = sys.argv[1:3]
# Tests that need what Debian does not package; neither has anything to check here.
LEFT_OUT = {
    "pslint": "needs PowerShell; the collection holds no PowerShell",
    "changelog": "needs antsibull-changelog from PyPI; the collection keeps no changelog fragments",
}
# Tests that find no file of their kind in the collection, and so report nothing applicable.
NOTHING_TO_CHECK = {"empty-init", "shellcheck"}
# Those that must pass whatever ansible-test lists: the module's documentation and options,
# imports, style and interpreter line, and the collection's metadata and YAML.
ESSENTIAL = {"ansible-doc", "compile", "import", "pep8", "pylint", "runtime-metadata", "shebang",
             "validate-modules", "yamllint"}
NO_PIP = re.compile(r'^FATAL: Python \S+ at "(.+)/bin/python" does not have pip available\.$', re.M)
PYTHON = "%d.%d" % sys.version_info[:2]

shutil.rmtree(HOME, ignore_errors=True)
os.makedirs(HOME)
ENV = dict(os.environ, HOME=HOME, ANSIBLE_LOCAL_TEMP=os.path.join(HOME, "tmp"))
OUTPUT = os.path.join(COLLECTION, "tests", "output")
shutil.rmtree(OUTPUT, ignore_errors=True)
# ansible-test tests the files that git lists where the collection sits in a checkout, as a
# build folder may, which the checkout ignores; in a repository of its own it sees them all.
if not os.path.exists(os.path.join(COLLECTION, ".git")):
    subprocess.run(["git", "-c", "init.defaultBranch=main", "init", "-q", COLLECTION], check=True)


def ansible_test(*arguments):
    command = ["ansible-test", "sanity", "--local", "--python", PYTHON, "--color", "no"]
    for test in sorted(LEFT_OUT):
        command += ["--skip-test", test]
    done = subprocess.run(command + list(arguments), cwd=COLLECTION, env=ENV,
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def make_environment(path):
    """A virtual environment at path, on this Python and its system packages, marked ready."""
    if os.path.commonpath([path, HOME]) != HOME:
        sys.exit("FAIL: ansible-test asks for an environment outside %s: %s" % (HOME, path))
    shutil.rmtree(path, ignore_errors=True)
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages",
                    path], check=True)
    libyaml = subprocess.run([os.path.join(path, "bin", "python"), "-c",
                              "import yaml; print(hasattr(yaml, 'CSafeLoader'))"],
                             capture_output=True, text=True, check=True).stdout.strip()
    with open(os.path.join(path, "meta.yaml.json"), "w", encoding="utf-8") as meta:
        json.dump(libyaml == "True", meta)
    with open(os.path.join(path, "marker.txt"), "w", encoding="utf-8"):
        pass


# Every environment the tests need, one stop at a time.
made = []
while True:
    status, output, errors = ansible_test("--prime-venvs")
    output += errors
    wanted = NO_PIP.search(output)
    if not wanted:
        break
    if wanted.group(1) in made:
        sys.exit("FAIL: ansible-test does not take the environment made at %s:\n%s"
                 % (wanted.group(1), output))
    make_environment(wanted.group(1))
    made.append(wanted.group(1))
if status != 0:
    sys.exit("FAIL: ansible-test sanity --prime-venvs exited with %d:\n%s" % (status, output))

status, output, errors = ansible_test("--junit")
print(output + errors, end="")
failures = [] if status == 0 else ["ansible-test sanity exited with %d" % status]

# What each test did, from its JUnit file: passed, failed, or skipped and why.
outcomes = {}
junit = os.path.join(OUTPUT, "junit")
for name in sorted(os.listdir(junit)) if os.path.isdir(junit) else []:
    for case in ElementTree.parse(os.path.join(junit, name)).iter("testcase"):
        # A test that runs on each Python names it: compile-python-3.11.
        test = re.sub(r"-python-[0-9.]+$", "", case.get("name"))
        skipped, failed = case.find("skipped"), case.find("failure")
        if failed is not None:
            outcomes[test] = "failed"
        elif skipped is not None:
            outcomes[test] = "skipped: " + (skipped.text or "").strip()
        else:
            outcomes.setdefault(test, "passed")

listed = ansible_test("--list-tests")[1].split()  # on standard output, one a line
for test in sorted(ESSENTIAL | (set(listed) - set(LEFT_OUT))):
    outcome = outcomes.get(test, "no result")
    if outcome == "skipped: No tests applicable." and test in NOTHING_TO_CHECK:
        continue
    if outcome != "passed":
        failures.append("%s: %s" % (test, outcome))
for test, why in sorted(LEFT_OUT.items()):
    print("left out: %s (%s)" % (test, why))
print("environments made on the system's packages: %d" % len(made))

for failure in failures:
    print("FAIL: " + failure, file=sys.stderr)
ran = sum(outcome == "passed" for outcome in outcomes.values())
print("sanity: %d tests passed, %d problems" % (ran, len(failures)))
sys.exit(1 if failures else 0)
