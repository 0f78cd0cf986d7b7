#!/bin/sh
# Checks a listing of files against the expected set: each file matches a
# line (a path or a shell pattern) of EXPECTED, and each line some file.
#
#   check_listing.sh LISTING EXPECTED WHAT
set -eu
listing=$1 expected_file=$2 what=$3
set -f  # the patterns are for the listing, not for this folder
expected=$(grep -v '^#' "$expected_file")
while read -r entry; do
    matched=false
    for pattern in $expected; do
        # shellcheck disable=SC2254 # the pattern is meant to match
        case "$entry" in $pattern) matched=true; break ;; esac
    done
    $matched || { echo "FAILED: $what holds $entry, which it should not" >&2; exit 1; }
done <"$listing"
for pattern in $expected; do
    found=false
    while read -r entry; do
        # shellcheck disable=SC2254
        case "$entry" in $pattern) found=true; break ;; esac
    done <"$listing"
    $found || { echo "FAILED: $what holds no $pattern" >&2; exit 1; }
done
