# shellcheck shell=bash
# Sourced by the installer and MSI tests, which set wine64 and WINEPREFIX: wine, the registry's
# values, and the checks of an uninstall record that both packages write alike.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wine() { "${wine64:?}" "$@"; }
value() {  # value KEY [NAME]: the data of the registry value (the key's default without NAME)
  local which=(/ve)
  [[ -z ${2:-} ]] || which=(/v "$2")
  wine reg query "$1" "${which[@]}" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *${2:-(Default)} *REG_[A-Z_]* *//p"
}

# check_record KEY FOLDER COMPANY: who publishes it, how large the folder is, its icon and a help
# link to the installed README, each naming a file that exists.
check_record() {
  local key=$1 folder=$2 company=$3 size actual name target
  [[ $(value "$key" Publisher) == "$company" ]] || fail "Publisher: $(value "$key" Publisher)"
  size=$(($(value "$key" EstimatedSize)))
  actual=$(du -sk "$folder" | cut -f1)
  ((size > 0 && size * 2 > actual && size < actual * 2)) ||
    fail "EstimatedSize $size KB for $actual KB"
  for name in DisplayIcon HelpLink; do
    target=$(value "$key" "$name" | sed 's/,[0-9]*$//')
    [[ -n $target && -f $(wine winepath -u "$target" 2>/dev/null | tr -d '\r') ]] ||
      fail "$name names $target, which does not exist"
  done
  [[ $(value "$key" HelpLink) == *README.txt ]] || fail "HelpLink: $(value "$key" HelpLink)"
}
