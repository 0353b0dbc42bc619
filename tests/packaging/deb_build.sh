#!/usr/bin/env bash
# Builds the source package and the binary packages with dpkg-buildpackage from a copy of the
# source tree, so that the checkout stays clean and the packages land in OUT_DIR.
#   deb_build.sh SOURCE_DIR OUT_DIR
# The copy's build directory is kept between runs, and the copy keeps the files' times, so a
# second run builds only what changed.
set -euo pipefail
source_dir=${1:?source dir} out=$(realpath -m "${2:?out dir}")
tree=$out/printer-wifi-config
kept=$out/kept-build

mkdir -p "$out"
rm -rf "$kept"
shopt -s nullglob
builds=("$tree"/obj-*)
((${#builds[@]} <= 1)) || {
  echo "FAIL: more than one build directory in $tree" >&2
  exit 1
}
((${#builds[@]} == 0)) || mv "${builds[0]}" "$kept"
rm -rf "$tree" "$out"/*.deb "$out"/*.dsc "$out"/*.tar.* "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$tree"

# The files of the checkout, without what .gitignore leaves out (builds of any preset); plain
# tar where the source is no git checkout.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude=./build --exclude='./obj-*' --exclude-vcs -cf - . |
    tar -C "$tree" -xf -
fi

cd "$tree"
# The source package first, while the tree holds nothing but the source.
dpkg-buildpackage -S -us -uc -d >"$out/source.log" 2>&1 || {
  cat "$out/source.log" >&2
  echo "FAIL: dpkg-buildpackage -S" >&2
  exit 1
}
if [[ -d $kept ]]; then mv "$kept" "${builds[0]}"; fi
# -nc keeps the build directory; debian/ itself is fresh, so every step runs.
dpkg-buildpackage -b -us -uc -nc >"$out/binary.log" 2>&1 || {
  cat "$out/binary.log" >&2
  echo "FAIL: dpkg-buildpackage -b" >&2
  exit 1
}
# Debian's flags warn about what -Werror builds do not see.
if grep -E '(warning|error): ' "$out/binary.log" | grep -v '^dpkg-' >&2; then
  echo "FAIL: the build under Debian's flags warns" >&2
  exit 1
fi
ls "$out"/*.dsc "$out"/*.changes "$out"/*.deb
