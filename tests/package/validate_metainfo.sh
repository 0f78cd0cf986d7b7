#!/bin/sh
# Validates the software-centre metadata as catalogues do, without the
# network: no error and no warning, but one. The project has no public
# address yet, so the metadata names no homepage, which AppStream 1.0
# warns of; any other warning fails.
#
#   validate_metainfo.sh METAINFO_XML
set -eu
report=$(appstreamcli validate --no-net "$1" 2>&1) || true
printf '%s\n' "$report"
problems=$(printf '%s\n' "$report" | grep -E '^(E|W):' | grep -v ' url-homepage-missing$' || true)
if [ -n "$problems" ]; then
    echo "validate_metainfo: problems besides the missing homepage" >&2
    exit 1
fi
