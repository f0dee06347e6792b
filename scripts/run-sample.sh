#!/usr/bin/env bash
# Builds the installer for the sample package and runs one installation under Wine in a fresh
# user profile, then prints what it did: the exit code, the installed files, the registry
# entries, the shortcuts and where the log is. Then runs the uninstall entry's command and shows
# that the installation is gone again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only the package builder and the x86_64 installer: no tests, no i686 build.
"$root/scripts/build.sh" installer

export WINEPREFIX="$root/build/sample-prefix"
export WINEDEBUG=-all
# A fresh profile for every run.
/usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$root/scripts/wine-prefix.sh"

wine() { /usr/lib/wine/wine64 "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

installer=$(winpath "$root/dist/x86_64/setupwinbase.exe")
workdir="$root/build/sample-run"
rm -rf "$workdir" && mkdir -p "$workdir"
cd "$workdir"

echo "== Installing: setupwinbase.exe -silent -accepteulaalways -logfile"
# start /wait waits for the GUI program and leaves its exit code in errorlevel (read after it
# ends, with delayed expansion); the Unix exit status of wine keeps only 8 bits of it.
out=$(wine cmd /v:on /c "start \"\" /wait $installer -silent -accepteulaalways -logfile & echo EXIT=!errorlevel!" 2>/dev/null | tr -d '\r' || true)
code=$(echo "$out" | sed -n 's/^EXIT=//p')
echo "exit code: $code"

user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e root | head -n 1 || true)
[ -n "$user" ] || user=root
profile="$WINEPREFIX/drive_c/users/$user"
appdata="$profile/AppData/Roaming"
echo
echo "== Installation directory"
if [ -d "$appdata/Ferovane" ]; then
  (cd "$appdata" && find Ferovane -type f -printf '%p  %s bytes\n' | sort)
else
  echo "(none)"
fi

echo
echo "== Registry entries (HKEY_CURRENT_USER)"
wine reg query 'HKCU\Software\Ferovane' /s 2>/dev/null | tr -d '\r' | sed '/^$/d' || echo "(no product key)"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services' /s 2>/dev/null \
  | tr -d '\r' | sed '/^$/d' || echo "(no uninstall entry)"

echo
echo "== Start-menu shortcuts"
programs="$appdata/Microsoft/Windows/Start Menu/Programs"
if [ -d "$programs" ]; then (cd "$programs" && find . -name '*.lnk' | sort); else echo "(none)"; fi

echo
echo "== Log"
ls -1 "$workdir"/log_*.txt 2>/dev/null || echo "(no log file in $workdir)"

uninstall=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services' /v UninstallString 2>/dev/null \
  | tr -d '\r' | sed -n 's/.*REG_SZ *//p' || true)
if [ -n "$uninstall" ]; then
  echo
  echo "== Uninstalling: $uninstall"
  # The command is a quoted program path followed by its options; the launcher's exit codes
  # are small, so wine's own exit status carries them whole.
  program=$(echo "$uninstall" | sed -n 's/^"\([^"]*\)".*/\1/p')
  options=${uninstall#\"$program\"}
  set +e
  # shellcheck disable=SC2086
  wine "$program" $options >/dev/null 2>&1
  echo "exit code: $?"
  set -e
  echo "installation directory: $([ -d "$appdata/Ferovane" ] && (cd "$appdata" && find Ferovane -type f | wc -l | sed 's/$/ files left/') || echo gone)"
  echo "product key: $(wine reg query 'HKCU\Software\Ferovane\Ferovane Streaming Services' >/dev/null 2>&1 && echo still there || echo gone)"
  echo "uninstall entry: $(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services' >/dev/null 2>&1 && echo still there || echo gone)"
  echo "shortcuts: $([ -d "$programs" ] && (cd "$programs" && find . -name '*.lnk' | wc -l) || echo 0) left"
fi
/usr/lib/wine/wineserver -k 2>/dev/null || true
