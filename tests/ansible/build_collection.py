#!/usr/bin/env python3
"""The collection as its users get it: a copy of ansible/ at ansible_collections/NAMESPACE/NAME
with the project's licence, the tarball that ansible-galaxy collection build makes of it, and
that tarball installed offline, where ansible-doc and ansible-galaxy find it.

    build_collection.py SOURCE LICENSE VERSION OUT

Leaves OUT/tree/ansible_collections/NAMESPACE/NAME (the copy), OUT/dist (the tarball) and
OUT/installed (a collections folder holding the install).
"""

import json
import os
import shutil
import subprocess
import sys
import tarfile

import yaml

SOURCE, LICENSE, VERSION, OUT = sys.argv[1:5]
SKIPPED = shutil.ignore_patterns("__pycache__", "*.pyc")

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, check=False, env=ENV,
                          **options)
    if done.returncode != 0:
        print("FAIL: %s exited with %d:\n%s%s" % (" ".join(command), done.returncode,
                                                  done.stdout, done.stderr), file=sys.stderr)
        sys.exit(1)
    return done.stdout


def source_files():
    """The collection's files as ansible/ holds them, relative to it."""
    found = set()
    for folder, folders, files in os.walk(SOURCE):
        folders[:] = [f for f in folders if f != "__pycache__"]
        found.update(os.path.relpath(os.path.join(folder, f), SOURCE)
                     for f in files if not f.endswith(".pyc"))
    return found


with open(os.path.join(SOURCE, "galaxy.yml"), encoding="utf-8") as galaxy_file:
    galaxy = yaml.safe_load(galaxy_file)
namespace, name = galaxy["namespace"], galaxy["name"]
expect(galaxy["version"] == VERSION,
       "galaxy.yml gives version %s, the project is at %s" % (galaxy["version"], VERSION))

shutil.rmtree(OUT, ignore_errors=True)
tree = os.path.join(OUT, "tree", "ansible_collections", namespace, name)
dist, installed = os.path.join(OUT, "dist"), os.path.join(OUT, "installed")
shutil.copytree(SOURCE, tree, ignore=SKIPPED)
shutil.copy(LICENSE, os.path.join(tree, "LICENSE"))
home = os.path.join(OUT, "home")
os.makedirs(home)
# Nothing from the user's own Ansible settings (in HOME) or collections.
ENV = dict(os.environ, HOME=home, ANSIBLE_COLLECTIONS_PATH=installed,
           ANSIBLE_LOCAL_TEMP=os.path.join(home, "tmp"))

run("ansible-galaxy", "collection", "build", tree, "--output-path", dist)
tarball = os.path.join(dist, "%s-%s-%s.tar.gz" % (namespace, name, galaxy["version"]))
expect(os.path.isfile(tarball), "no %s in %s" % (os.path.basename(tarball), os.listdir(dist)))

with tarfile.open(tarball) as archive:
    manifest = json.load(archive.extractfile("MANIFEST.json"))["collection_info"]
    listed = json.load(archive.extractfile("FILES.json"))["files"]
expect((manifest["namespace"], manifest["name"], manifest["version"])
       == (namespace, name, VERSION), "the tarball's manifest names %s.%s %s"
       % (manifest["namespace"], manifest["name"], manifest["version"]))
expect(manifest["license"] == ["MIT"], "the manifest's licence is %s" % manifest["license"])
# Every file of ansible/ but galaxy.yml (the manifest takes its place), and the licence.
packed = {entry["name"] for entry in listed if entry["ftype"] == "file"}
wanted = (source_files() - {"galaxy.yml"}) | {"LICENSE"}
expect(packed == wanted, "the tarball holds %s, not %s (missing %s, extra %s)"
       % (sorted(packed), sorted(wanted), sorted(wanted - packed), sorted(packed - wanted)))

# Installed from the tarball as the README says, Ansible finds the collection and its module.
run("ansible-galaxy", "collection", "install", "--offline", "-p", installed, tarball)
listing = json.loads(run("ansible-galaxy", "collection", "list", "--format", "json", "-p",
                         installed))
versions = {full: info["version"] for path in listing.values() for full, info in path.items()}
expect(versions.get(namespace + "." + name) == VERSION,
       "ansible-galaxy collection list shows %s" % versions)
module = "%s.%s.printer_wifi" % (namespace, name)
doc = json.loads(run("ansible-doc", "-t", "module", "--json", module)).get(module, {})
expect(doc.get("doc", {}).get("collection") == namespace + "." + name
       and "ssid" in doc.get("doc", {}).get("options", {}),
       "ansible-doc %s does not show the installed module: %s" % (module, doc))

if failures:
    print("%d checks failed" % len(failures), file=sys.stderr)
    sys.exit(1)
print("%s %s: built %s and installed it in %s" % (namespace + "." + name, VERSION,
                                                   os.path.basename(tarball), installed))
