#!/bin/sh
# system_dlls.sh OBJDUMP PROGRAM.exe…: each program imports only DLLs that every Windows has,
# so that it runs from a copy alone, without the compiler's runtime DLLs beside it.
set -eu
objdump=$1
shift
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$imports" ]; then
    echo "FAIL: $program lists no imported DLL" >&2
    status=1
  fi
  for dll in $imports; do
    case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
      kernel32.dll | advapi32.dll | user32.dll | gdi32.dll | shell32.dll | comctl32.dll | \
        comdlg32.dll | ole32.dll | oleaut32.dll | oleacc.dll | uxtheme.dll | msvcrt.dll | \
        ucrtbase.dll | api-ms-win-*.dll | setupapi.dll | cfgmgr32.dll | ws2_32.dll) ;;
      *)
        echo "FAIL: $program imports $dll, which Windows does not ship" >&2
        status=1
        ;;
    esac
  done
  echo "$program: $(echo $imports)"
done
exit $status
