#!/usr/bin/env bash
# Checks an installed tree: ROOT holds usr/ as a package or `cmake --install --prefix /usr`
# lays it out. PART is what ROOT should hold: program (the program's package), simulator (the
# simulator's package) or all (an install of everything).
#   check_layout.sh ROOT APP_ID PART
set -euo pipefail
root=${1:?root} id=${2:?desktop entry id} part=${3:?program, simulator or all}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

collection=usr/share/ansible/collections/ansible_collections/printerwifi/printer
program_files="usr/bin/printer-wifi
usr/bin/printer-wifi-config
usr/lib/udev/rules.d/70-printer-wifi-config.rules
$collection/README.md
$collection/galaxy.yml
$collection/meta/runtime.yml
$collection/plugins/modules/printer_wifi.py
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/printer-wifi
usr/share/doc/printer-wifi-config/README.md.gz
usr/share/doc/printer-wifi-config/changelog.gz
usr/share/doc/printer-wifi-config/copyright
usr/share/doc/printer-wifi-config/examples/printers.yml
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/printer-wifi-config.1.gz
usr/share/man/man1/printer-wifi.1.gz
usr/share/metainfo/$id.metainfo.xml"
simulator_files="usr/bin/printer-sim
usr/share/bash-completion/completions/printer-sim
usr/share/doc/printer-wifi-config-sim/changelog.gz
usr/share/doc/printer-wifi-config-sim/copyright
usr/share/man/man1/printer-sim.1.gz
usr/share/metainfo/io.github.printerwifi.PrinterSim.metainfo.xml"
case $part in
  program)
    # The package alone says which lintian tag it knows of and why.
    expected="$program_files
usr/share/lintian/overrides/printer-wifi-config"
    programs="printer-wifi-config printer-wifi"
    ;;
  simulator) expected=$simulator_files programs="printer-sim" ;;
  all)
    expected="$program_files
$simulator_files"
    programs="printer-wifi-config printer-wifi printer-sim"
    ;;
  *)
    echo "check_layout.sh: PART is program, simulator or all, not '$part'" >&2
    exit 2
    ;;
esac

# Exactly these files: nothing missing, and no library, header or test program on top.
expected=$(sort <<<"$expected")
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
  fail "installed files differ from the expected layout (< expected, > installed):"
  diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' >&2 || true
fi

for program in $programs; do
  path=$root/usr/bin/$program
  [[ -x $path ]] || fail "$program is not executable"
  [[ $(head -c 4 "$path" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] ||
    fail "$program is not an ELF binary"
  [[ -f $root/usr/share/man/man1/$program.1.gz ]] || fail "$program has no manual page"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ -f $png ]] || continue
  read -r width height < <(od -An -j16 -N8 -tu1 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ "$width $height" == "$size $size" ]] || fail "${size}x${size} icon is ${width}x${height}"
done

desktop=$root/usr/share/applications/$id.desktop
if [[ -f $desktop ]]; then
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x $root/usr/bin/$exec_program ]] || fail "Exec=$exec_program is not an installed program"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ $icon == "$id" ]] || fail "Icon=$icon, expected the desktop id $id"
fi

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [[ -f $metainfo ]]; then
  grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $id.desktop"
  # The menu and the software centre show one name.
  name=$(sed -n 's|^  <name>\(.*\)</name>$|\1|p' "$metainfo")
  [[ -f $desktop && $(sed -n 's/^Name=//p' "$desktop") == "$name" ]] ||
    fail "metainfo name '$name' differs from the desktop entry's Name"
  # The modalias covers the printers of the udev rule, 5740 to 574F, and nothing next to them.
  mapfile -t modaliases < <(sed -n 's|.*<modalias>\(.*\)</modalias>.*|\1|p' "$metainfo")
  ((${#modaliases[@]} > 0)) || fail "metainfo provides no modalias"
  for modalias in "${modaliases[@]}"; do
    for device in v0483p573F v0483p5740 v0483p5749 v0483p574A v0483p574F v0483p5750 v0484p5740; do
      wanted=no
      [[ $device =~ ^v0483p574[0-9A-F]$ ]] && wanted=yes
      matched=no
      # shellcheck disable=SC2053  # the modalias is a glob on purpose
      [[ usb:${device}d0100dc00dsc00dp00ic07isc01ip02in00 == $modalias ]] && matched=yes
      [[ $matched == "$wanted" ]] || fail "modalias '$modalias' on $device: $matched"
    done
  done
fi

# Every program in the tree is provided by a metainfo file in it, and nothing else is.
provided=$(cat "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null |
  sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' | sort)
[[ $provided == "$(tr ' ' '\n' <<<"$programs" | sort)" ]] ||
  fail "the metainfo files provide '${provided//$'\n'/ }', the tree holds '$programs'"

# Manual pages and documentation: gzip at maximum compression (XFL 2), without the file's name
# or time (FLG bit 3, MTIME), so that the package builds the same twice.
while IFS= read -r -d '' gz; do
  read -r flags m1 m2 m3 m4 xfl < <(od -An -j3 -N6 -tu1 "$gz")
  ((flags & 8)) && fail "${gz#"$root"/} holds the original file name"
  ((m1 + m2 + m3 + m4 != 0)) && fail "${gz#"$root"/} holds a time stamp"
  ((xfl == 2)) || fail "${gz#"$root"/} is not compressed with -9"
  gzip -t "$gz" || fail "${gz#"$root"/} is not a valid gzip file"
done < <(find "$root/usr/share" -name '*.gz' -print0)

for copyright in "$root"/usr/share/doc/*/copyright; do
  [[ -f $copyright ]] || continue
  [[ $(head -n1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "${copyright#"$root"/} is not in the machine-readable format"
  grep -qx 'License: Expat' "$copyright" || fail "${copyright#"$root"/} names no Expat licence"
done

rule=$root/usr/lib/udev/rules.d/70-printer-wifi-config.rules
if [[ -f $rule ]]; then
  rules=$(grep -v '^[[:space:]]*#' "$rule")
  grep -q 'MODE' <<<"$rules" && fail "udev rule sets a MODE"
  grep -q 'TAG+="uaccess"' <<<"$rules" || fail "udev rule has no uaccess tag"
  grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' <<<"$rules" || fail "udev rule does not keep ModemManager off"
  # Every product pattern (udev matches like a shell glob) covers 5740..574F and nothing next to it.
  mapfile -t patterns < <(grep -o 'ATTRS\?{idProduct}=="[^"]*"' <<<"$rules" | sed 's/.*=="\(.*\)"/\1/')
  ((${#patterns[@]} > 0)) || fail "udev rule matches no product"
  for pattern in "${patterns[@]}"; do
    for product in 573f 573F 5740 5745 5749 574a 574F 5750 57400 0574; do
      wanted=no
      [[ $product =~ ^574[0-9a-fA-F]$ ]] && wanted=yes
      matched=no
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      [[ $product == $pattern ]] && matched=yes
      [[ $matched == "$wanted" ]] || fail "product pattern '$pattern' on $product: $matched"
    done
  done
  grep -q 'ATTRS\?{idVendor}=="0483"' <<<"$rules" || fail "udev rule does not match vendor 0483"
fi

# Ansible finds the collection where it is installed, and the module in it by its full name.
if [[ -d $root/$collection ]]; then
  home=$(mktemp -d)
  list=$(HOME=$home ansible-galaxy collection list --format json \
    -p "$root/usr/share/ansible/collections" 2>&1) || fail "ansible-galaxy collection list: $list"
  [[ $list == *'"printerwifi.printer": {"version": "'[0-9]* ]] ||
    fail "ansible-galaxy does not list printerwifi.printer with a version: $list"
  doc=$(HOME=$home ANSIBLE_COLLECTIONS_PATH=$root/usr/share/ansible/collections \
    ansible-doc -t module printerwifi.printer.printer_wifi 2>&1) ||
    fail "ansible-doc printerwifi.printer.printer_wifi: $doc"
  [[ $doc == *"> PRINTERWIFI.PRINTER.PRINTER_WIFI"*"ssid"* ]] ||
    fail "ansible-doc does not show the installed module: ${doc:0:300}"
  rm -rf "$home"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed in $root" >&2
  exit 1
fi
echo "layout of $root: ok"
