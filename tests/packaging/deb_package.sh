#!/usr/bin/env bash
# Unpacks the two packages that dpkg-buildpackage made and checks their layouts, control
# fields, binaries, debug symbols and maintainer scripts.
#   deb_package.sh DEB_DIR SCRATCH APP_ID VERSION SOURCE_DIR
set -euo pipefail
debs=${1:?dir of the .deb files} scratch=${2:?scratch dir} id=${3:?desktop entry id}
version=${4:?version} source_dir=${5:?source dir}
here=$(dirname "$0")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
program_deb=$debs/printer-wifi-config_${version}_$arch.deb
simulator_deb=$debs/printer-wifi-config-sim_${version}_$arch.deb
for deb in "$program_deb" "$simulator_deb"; do
  [[ -f $deb ]] || {
    echo "FAIL: no $deb; there are: $(ls "$debs")" >&2
    exit 1
  }
done

rm -rf "$scratch"
mkdir -p "$scratch"

# Whether the comma-separated relation list $1 names package $2.
names() { grep -Eq "(^|, )$2( |,|$)" <<<"$1"; }

for part in program simulator; do
  deb=$program_deb package=printer-wifi-config
  [[ $part == simulator ]] && deb=$simulator_deb package=printer-wifi-config-sim
  root=$scratch/$part
  dpkg-deb -x "$deb" "$root"
  "$here/check_layout.sh" "$root" "$id" "$part" || failures=$((failures + 1))

  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == "$package" ]] || fail "Package: $(field Package), expected $package"
  # dpkg leaves Source out where it is the package's own name.
  source=$(field Source)
  [[ ${source:-$(field Package)} == printer-wifi-config ]] || fail "$package: Source: $source"
  [[ $(field Version) == "$version" ]] || fail "$package: Version: $(field Version)"
  [[ $(field Architecture) == "$arch" ]] || fail "$package: Architecture: $(field Architecture)"
  [[ -n $(field Maintainer) && -n $(field Description) ]] || fail "$package: no Maintainer or Description"
  depends=$(field Depends)
  if [[ $part == program ]]; then
    for needed in libqt6widgets6 libusb-1.0-0 qt6-qpa-plugins; do
      names "$depends" "$needed" || fail "$package: Depends lacks $needed: $depends"
    done
    # The simulator and what it needs stay off the machines of those who only set up printers.
    for unwanted in umockdev libumockdev0 printer-wifi-config-sim; do
      names "$depends" "$unwanted" && fail "$package depends on $unwanted: $depends"
    done
    recommends=$(field Recommends)
    # The small font first: apt installs the first of the alternatives.
    [[ $recommends == *fonts-wqy-microhei*'|'*fonts-noto-cjk* ]] ||
      fail "$package does not recommend the small Chinese font first: ${recommends:-nothing}"
  else
    for needed in umockdev libumockdev0; do
      names "$depends" "$needed" || fail "$package: Depends lacks $needed: $depends"
    done
    names "$depends" libqt6widgets6 && fail "$package depends on Qt's widgets: $depends"
  fi

  # The changelog is the source's, at the package's version.
  changelog_version=$(gzip -dc "$root/usr/share/doc/$package/changelog.gz" |
    dpkg-parsechangelog -l - -SVersion 2>&1) || true
  [[ $changelog_version == "$version" ]] || fail "$package: changelog at '$changelog_version'"

  for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    # Stripped, without the compiler's notes, and hardened as dpkg-buildflags asks.
    sections=$(readelf -SW "$program")
    for section in .symtab .comment .note '.debug_[a-z]*'; do
      grep -Eq " \\${section}( |$)" <<<"$sections" && fail "$name keeps the section $section"
    done
    [[ $(readelf -dW "$program") == *BIND_NOW* ]] || fail "$name is not linked with -z now"
    [[ $(readelf -lW "$program") == *GNU_RELRO* ]] || fail "$name is not linked with -z relro"
    [[ $(readelf -hW "$program") =~ Type:\ +DYN ]] || fail "$name is not position-independent"
    [[ $(nm -D "$program") =~ __[a-z_]+_chk@ ]] || fail "$name calls no fortified function"
    # No path of the machine that built it (the file-prefix map).
    for path in "$source_dir" "$debs"; do
      grep -qaF "$path" "$program" && fail "$name holds the build machine's path $path"
    done
    # Its debug symbols are in the -dbgsym package, under its build id.
    build_id=$(readelf -nW "$program" | sed -n 's/.*Build ID: *//p')
    debug=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    debug_files=$(dpkg-deb -c "$debs/${package}-dbgsym_${version}_$arch.deb")
    [[ -n $build_id && $debug_files == *" ./$debug"* ]] ||
      fail "$name: no $debug in ${package}-dbgsym (build id '$build_id')"
    # The packaged program itself answers, without a display.
    answer=$(env -i "$program" --version 2>&1) || fail "$name --version fails: $answer"
    [[ $answer == "$name $version" ]] || fail "$name --version says '$answer'"
  done
done

# The maintainer scripts reload udev's rules and re-trigger the vendor's devices, and a system
# without a working udev (a container, a chroot) still installs the package. The simulator's
# package has no rule and no scripts.
for part in program simulator; do
  deb=$program_deb
  [[ $part == simulator ]] && deb=$simulator_deb
  dpkg-deb -e "$deb" "$scratch/control-$part"
done
for script in preinst postinst prerm postrm; do
  [[ -e $scratch/control-simulator/$script ]] && fail "the simulator's package has a $script"
done
stub=$scratch/stub-bin
mkdir -p "$stub"
for script in postinst postrm; do
  path=$scratch/control-program/$script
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
  echo "$failures check(s) failed for the packages in $debs" >&2
  exit 1
fi
echo "$(basename "$program_deb"), $(basename "$simulator_deb"): ok"
