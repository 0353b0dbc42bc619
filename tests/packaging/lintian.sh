#!/usr/bin/env bash
# lintian on the packages that packaging/build-deb made: no error, no warning and no
# informational tag (lack of hardening, stray sections) on either.
#   lintian.sh DEB_DIR
# Exits 77, reported as skipped, when lintian is not installed.
set -euo pipefail
debs=${1:?dir of the .deb files}

if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIPPED: lintian is not installed (scripts/bootstrap installs it)"
  exit 77
fi
shopt -s nullglob
packages=("$debs"/*.deb)
((${#packages[@]} == 2)) || {
  echo "FAIL: expected the two packages in $debs, found ${#packages[@]}" >&2
  exit 1
}

# Pedantic tags are shown for the reader but do not fail the test. lintian warns when it runs
# as root, which is how CI runs.
status=0
lintian --display-info --pedantic --fail-on error,warning,info "${packages[@]}" \
  2> >(grep -v '^running with root privileges is not recommended!$' >&2) || status=$?
if ((status != 0)); then
  echo "FAIL: lintian found problems (exit $status) in ${packages[*]##*/}" >&2
  exit 1
fi
echo "lintian: no tags on ${packages[*]##*/}"
