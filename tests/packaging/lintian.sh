#!/usr/bin/env bash
# lintian, pedantic tags included, on what dpkg-buildpackage made: the source package and the
# binary packages (the .changes files name the .dsc and every .deb, -dbgsym too). A tag that
# cannot be fixed is overridden in debian/, with the reason beside it.
#   lintian.sh DEB_DIR
# Exits 77, reported as skipped, when lintian is not installed.
set -euo pipefail
debs=${1:?dir of the packages}

if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIPPED: lintian is not installed (scripts/bootstrap installs it)"
  exit 77
fi
shopt -s nullglob
changes=("$debs"/*_source.changes "$debs"/*_"$(dpkg --print-architecture)".changes)
packages=("$debs"/*.deb)
((${#changes[@]} == 2 && ${#packages[@]} == 4)) || {
  echo "FAIL: expected the source and binary .changes and four packages in $debs," \
    "found ${changes[*]##*/} ${packages[*]##*/}" >&2
  exit 1
}

# lintian warns when it runs as root, which is how CI runs.
status=0
lintian --display-info --pedantic --fail-on error,warning,info,pedantic "${changes[@]}" \
  2> >(grep -v '^running with root privileges is not recommended!$' >&2) || status=$?
if ((status != 0)); then
  echo "FAIL: lintian found problems (exit $status) in ${changes[*]##*/}" >&2
  exit 1
fi
echo "lintian: no tags on ${changes[*]##*/} and the .dsc and ${packages[*]##*/} they name"
