#!/bin/sh
# Checks the installed Debian package inside a throwaway root (see
# scripts/test-package): its desktop entry and icon, its metadata, manual
# page, licence and version, then RUNS times a real drop of a video onto
# the program started as a desktop menu starts it, and finally its removal.
#
#   installed_package_test.sh XDND_SEND RUNS VALIDATE_METAINFO
set -eu
xdnd_send=$1
runs=$2
validate_metainfo=$3
title="Vorlo Video Cutter (720p + 15min)"

videos=$(mktemp -d)
program=""
fail() {
    echo "FAILED: $*" >&2
    [ -f "$videos/stderr.txt" ] && tail -n 20 "$videos/stderr.txt" >&2
    [ -n "$program" ] && kill "$program" 2>/dev/null
    exit 1
}

entry=/usr/share/applications/vorlo-video-cutter.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
icon=$(sed -n 's/^Icon=//p' "$entry")
ls /usr/share/icons/hicolor/*/apps/"$icon".svg /usr/share/icons/hicolor/48x48/apps/"$icon".png >/dev/null \
    || fail "no icon named $icon"
# The command, without the file list (%F) that the file manager fills in.
[ "$(command -v "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")")" = /usr/bin/vorlo-video-cutter ] \
    || fail "Exec= does not start the installed program"
grep -q '^MimeType=.*video/mp4;' "$entry" || fail "the desktop entry does not offer the program for videos"

metainfo=/usr/share/metainfo/org.vorlo.VideoCutter.metainfo.xml
sh "$validate_metainfo" "$metainfo" >/dev/null || fail "the metadata does not validate"
grep -q '<launchable type="desktop-id">vorlo-video-cutter.desktop</launchable>' "$metainfo" \
    || fail "the metadata does not name the desktop entry"
warnings=$(zcat /usr/share/man/man1/vorlo-video-cutter.1.gz | groff -ww -man -Tutf8 -z 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
grep -q '^License: Expat$' /usr/share/doc/vorlo-video-cutter/copyright || fail "no licence in the copyright file"
zcat /usr/share/doc/vorlo-video-cutter/changelog.gz | head -n 1 | grep -q "^vorlo-video-cutter (" \
    || fail "no changelog"
version=$(vorlo-video-cutter --version)
zcat /usr/share/doc/vorlo-video-cutter/changelog.gz | head -n 1 | grep -qF "(${version#vorlo-video-cutter })" \
    || fail "--version says '$version', not the changelog's latest"

ffmpeg -v error -nostdin -f lavfi -i color=c=navy:s=64x36:r=2.5:d=2 -f lavfi -i sine=d=2 \
    -c:v mpeg4 -c:a pcm_s16le -shortest "$videos/clip one.mkv"
piece="$videos/clip one_part000.mp4"

passed=0
while [ "$passed" -lt "$runs" ]; do
    rm -f "$piece"
    # Started the way a desktop menu starts it: from the root folder, with a
    # plain PATH, and dropped onto at once, while it may still be starting.
    (cd / && exec env PATH=/usr/bin:/bin /usr/bin/vorlo-video-cutter 2>"$videos/stderr.txt") &
    program=$!
    "$xdnd_send" drop "$title" "$videos/clip one.mkv" || fail "run $((passed + 1)): the drop was not delivered"

    height=""
    for _ in $(seq 1 300); do
        height=$(ffprobe -v error -select_streams v -show_entries stream=height -of csv=p=0 "$piece" 2>/dev/null || true)
        [ "$height" = 720 ] && break
        sleep 0.2
    done
    [ "$height" = 720 ] || fail "run $((passed + 1)): no 720-line piece from the installed program"

    "$xdnd_send" close "$title"
    wait "$program" || fail "run $((passed + 1)): the installed program ended with status $?"
    program=""
    passed=$((passed + 1))
done

apt-get remove -y -q vorlo-video-cutter >/dev/null || fail "apt-get remove"
[ ! -e /usr/bin/vorlo-video-cutter ] || fail "the program stayed after the package was removed"
rm -rf "$videos"
echo "package: $passed passed, 0 failed"
