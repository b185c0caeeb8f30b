#!/bin/sh
# systemd-analyze verify on the shipped unit, with ExecStart pointing at the built noctad.
# Skips (77) where systemd-analyze is not installed.
set -eu
unit="$1"
noctad="$2"
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s#/usr/bin/noctad#$noctad#" "$unit" > "$dir/noctad.service"
systemd-analyze verify --man=no "$dir/noctad.service"
