#!/usr/bin/env bash
# Each program's own command line, run with an empty environment (no display, no Qt platform):
# --version prints "NAME VERSION" and --help the usage, both on standard output with exit 0.
#   command_lines.sh VERSION NAME=PROGRAM...
set -euo pipefail
version=${1:?version}
shift
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for pair in "$@"; do
  name=${pair%%=*} program=$(realpath "${pair#*=}")
  for option in --version --help -h; do
    status=0
    (cd "$work" && env -i "$program" "$option" >"$work/out" 2>"$work/err") || status=$?
    [[ $status == 0 ]] || fail "$name $option exits with $status: $(head -c 300 "$work/err")"
    [[ ! -s $work/err ]] || fail "$name $option writes to standard error: $(head -c 300 "$work/err")"
    first=$(head -n1 "$work/out")
    case $option in
      --version) expected="$name $version" ;;
      *) expected="Usage: $name " ;;
    esac
    [[ $first == "$expected"* ]] || fail "$name $option begins '$first', expected '$expected'"
    lines=$(wc -l <"$work/out")
    [[ $option != --version || $lines == 1 ]] || fail "$name --version prints $lines lines, not one"
  done
done

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "command lines of $#: ok"
