#!/usr/bin/env bash
# Each manual page against its program's --help: every option and command that --help names is
# in the page, every option that the page describes (a heading of its own) is in --help (or,
# for a program whose commands have a help of their own, in one of those), the
# page carries the version that --version gives, and man reads it without a warning, as
# lintian checks it.
#   man_pages.sh MAN_DIR NAME=PROGRAM...
set -euo pipefail
man_dir=${1:?dir of the NAME.1 pages}
shift
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --long and -s options, not the dashes inside words such as Wi-Fi.
options() { { grep -oP '(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z](?![\w-]))' || true; } | sort -u; }

for pair in "$@"; do
  name=${pair%%=*} program=${pair#*=}
  page=$man_dir/$name.1
  [[ -f $page ]] || {
    fail "no manual page $page"
    continue
  }
  help=$(env -i "$program" --help)
  text=$(LC_ALL=C MANWIDTH=1000 man -l "$page")
  # Commands: the lowercase words that --help lists at the first indent.
  commands=$(grep -oP '^  \K[a-z][a-z-]*(?= |$)' <<<"$help" || true)
  while read -r command; do
    [[ -n $command ]] || continue
    grep -Eq "^       $command( |$)" <<<"$text" || fail "$name.1 does not describe the command $command"
  done <<<"$commands"
  # The options of each command are in that command's help.
  if [[ $help == *"help COMMAND"* ]]; then
    for command in $commands; do
      help+=$'\n'$(env -i "$program" help "$command") ||
        fail "$name help $command fails"
    done
  fi

  missing=$(comm -23 <(options <<<"$help") <(options <<<"$text"))
  [[ -z $missing ]] || fail "$name.1 lacks what --help names: ${missing//$'\n'/ }"
  # Headings of the page's lists (.TP) stand at the first indent.
  described=$({ grep -E '^       -' <<<"$text" || true; } | options)
  extra=$(comm -13 <(options <<<"$help") <(cat <<<"$described"))
  [[ -z $extra ]] || fail "$name.1 describes what --help does not name: ${extra//$'\n'/ }"

  version=$(env -i "$program" --version)
  [[ $(tail -n1 <<<"$text") == *"printer-wifi-config ${version##* }"* ]] ||
    fail "$name.1 is not dated for version ${version##* }: $(tail -n1 <<<"$text")"

  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
  [[ -z $warnings ]] || fail "man warns about $name.1: $warnings"
done

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "manual pages of $#: ok"
