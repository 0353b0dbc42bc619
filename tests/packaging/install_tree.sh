#!/usr/bin/env bash
# Installs the build, both packages' parts, into a scratch DESTDIR with prefix /usr and checks
# the layout.
#   install_tree.sh BUILD_DIR SCRATCH APP_ID
set -euo pipefail
build=${1:?build dir} scratch=${2:?scratch dir} id=${3:?desktop entry id}
here=$(dirname "$0")
rm -rf "$scratch"
DESTDIR=$scratch cmake --install "$build" --prefix /usr >/dev/null
"$here/check_layout.sh" "$scratch" "$id" all
