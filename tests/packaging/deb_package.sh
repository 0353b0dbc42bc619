#!/usr/bin/env bash
# Builds the .deb with CPack, unpacks it into a scratch root and checks its layout, its control
# fields and what its maintainer scripts do.
#   deb_package.sh BUILD_DIR SCRATCH APP_ID VERSION
set -euo pipefail
build=${1:?build dir} scratch=${2:?scratch dir} id=${3:?desktop entry id} version=${4:?version}
here=$(dirname "$0")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || {
  echo "FAIL: cpack made ${debs[*]}" >&2
  exit 1
}
deb=${debs[0]}

dpkg-deb -x "$deb" "$scratch/root"
"$here/check_layout.sh" "$scratch/root" "$id" || failures=$((failures + 1))

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == printer-wifi-config ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no Maintainer or Description"
depends=$(field Depends)
for package in libqt6widgets6 libusb-1.0-0 libumockdev0 umockdev qt6-qpa-plugins; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# The maintainer scripts reload udev's rules and re-trigger the vendor's devices, and a system
# without a working udev (a container, a chroot) still installs the package.
dpkg-deb -e "$deb" "$scratch/control"
stub=$scratch/stub-bin
mkdir -p "$stub"
for script in postinst postrm; do
  path=$scratch/control/$script
  [[ -x $path ]] || {
    fail "$script missing or not executable"
    continue
  }
  action=configure
  [[ $script == postrm ]] && action=remove
  # The stub udevadm records its arguments and fails for the sub-command named in failing_step.
  for failing_step in none control trigger; do
    # shellcheck disable=SC2016  # $* and $1 belong to the stub
    printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$1" != %s ]\n' "$scratch/udevadm.calls" \
      "$failing_step" >"$stub/udevadm"
    chmod +x "$stub/udevadm"
    rm -f "$scratch/udevadm.calls"
    PATH=$stub:$PATH "$path" "$action" ||
      fail "$script $action fails when udevadm $failing_step fails"
    calls=$(cat "$scratch/udevadm.calls" 2>/dev/null || true)
    if [[ $failing_step == none ]]; then
      expected=$'control --reload-rules\ntrigger --subsystem-match=usb --attr-match=idVendor=0483'
      [[ $calls == "$expected" ]] || fail "$script $action ran udevadm as: ${calls:-nothing}"
    fi
  done
done

if ((failures > 0)); then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "$(basename "$deb"): ok"
