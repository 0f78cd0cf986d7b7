#!/bin/sh
# Runs the window's test under wine set to DPI, in a wine prefix of its own.
#
#   dpi_test.sh WINDOWS_TESTS DPI SCALE     (needs DISPLAY)
set -eu
tests=$1 dpi=$2 scale=$3
export WINEPREFIX="$(dirname "$tests")/wine-$dpi"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
wineserver -w
VORLO_TEST_SCREEN_SCALE=$scale wine "$tests" --gtest_filter='WindowsWindow.*'
