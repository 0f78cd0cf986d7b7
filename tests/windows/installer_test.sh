#!/bin/sh
# Installs the Windows installer silently under wine, as a user's machine
# would run it, checks what it installed and registered, converts a file
# with the installed program, then uninstalls silently and checks that
# nothing is left. Runs in a wine prefix of its own.
#
#   installer_test.sh INSTALLER STAND_IN EXPECTED_FILES VERSION     (needs DISPLAY)
set -eu
installer=$1 stand_in=$2 expected_files=$3 version=$4
work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
program=""
trap 'if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

wineboot -i >/dev/null 2>&1
wine "$installer" /S
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/Vorlo Video Cutter"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

# What the installer put there: the expected files, the uninstaller, a
# shortcut in the Start menu.
(cd "$installed" && find . -type f | sed 's|^\./||' | grep -v '^Uninstall.exe$') >"$work/installed.txt"
sh "$(dirname "$0")/check_listing.sh" "$work/installed.txt" "$expected_files" "the installed program" || exit 1
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
[ -f "$start_menu/Vorlo Video Cutter.lnk" ] || fail "no Start menu shortcut"

# The uninstall entry, in the 64-bit view of the registry.
entry=$(awk '/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Vorlo Video Cutter\]/ {on = 1; next}
             /^\[/ {on = 0} on' "$WINEPREFIX/system.reg")
for value in '"DisplayName"="Vorlo Video Cutter"' "\"DisplayVersion\"=\"$version\"" \
    '"Publisher"="the Vorlo Video Cutter developers"' \
    '"DisplayIcon"="C:\\Program Files\\Vorlo Video Cutter\\bin\\vorlo-video-cutter.exe"' \
    '"EstimatedSize"=dword:'; do
    printf '%s\n' "$entry" | grep -qF "$value" || fail "the uninstall entry lacks $value"
done
! grep -q 'Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Vorlo' "$WINEPREFIX/system.reg" \
    || fail "the uninstall entry is in the 32-bit view"
grep -qF '"\"C:\\Program Files\\Vorlo Video Cutter\\bin\\vorlo-video-cutter.exe\" -- \"%1\""' \
    "$WINEPREFIX/system.reg" || fail "the program is not offered under Open with"

# The installed program converts a file, with the stand-in converter on PATH.
mkdir "$work/converter" "$work/videos"
cp "$stand_in" "$work/converter/ffmpeg.exe"
echo video >"$work/videos/clip.mkv"
WINEPATH="Z:$work/converter" wine "$installed/bin/vorlo-video-cutter.exe" "Z:$work/videos/clip.mkv" \
    2>"$work/stderr.txt" &
program=$!
tries=0
until [ -f "$work/videos/clip_part000.mp4" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "the installed program converted nothing: $(cat "$work/stderr.txt")"
    sleep 0.1
done
kill "$program"
wait "$program" 2>/dev/null || true
program=""
wineserver -w

wine "$installed/Uninstall.exe" /S
wineserver -w
[ ! -e "$installed" ] || fail "files stayed after uninstalling: $(cd "$installed" && find . | head)"
[ ! -e "$start_menu/Vorlo Video Cutter.lnk" ] || fail "the Start menu shortcut stayed"
! grep -qi 'vorlo' "$WINEPREFIX/system.reg" || fail "keys stayed: $(grep -i vorlo "$WINEPREFIX/system.reg" | head -3)"
echo "installer: installed, converted, uninstalled; nothing left"
