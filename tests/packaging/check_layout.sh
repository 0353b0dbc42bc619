#!/usr/bin/env bash
# Checks an installed tree: ROOT holds usr/ as the package or `cmake --install --prefix /usr`
# lays it out.   check_layout.sh ROOT APP_ID
set -euo pipefail
root=${1:?root} id=${2:?desktop entry id}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Exactly these files: nothing missing, and no library, header or test program on top.
expected=$(sort <<LIST
usr/bin/printer-sim
usr/bin/printer-wifi
usr/bin/printer-wifi-config
usr/lib/udev/rules.d/70-printer-wifi-config.rules
usr/share/applications/$id.desktop
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/metainfo/$id.metainfo.xml
LIST
)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
  fail "installed files differ from the expected layout (< expected, > installed):"
  diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' >&2 || true
fi

for program in printer-wifi-config printer-sim printer-wifi; do
  path=$root/usr/bin/$program
  [[ -x $path ]] || fail "$program is not executable"
  [[ $(head -c 4 "$path" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] ||
    fail "$program is not an ELF binary"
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
fi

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

if ((failures > 0)); then
  echo "$failures check(s) failed in $root" >&2
  exit 1
fi
echo "layout of $root: ok"
