#!/usr/bin/env bash
# Checks the exposure of the service unit with systemd-analyze security: at most 2.5. Exits 77
# (skipped) when systemd-analyze is missing or cannot judge a unit file on its own (--offline
# needs systemd 250).
# With drop-ins, the unit is judged as they change it.
#   scripts/check-service.sh UNIT_FILE [DROP_IN...]
set -euo pipefail
unit=$1
shift
limit=2.5
[ -f "$unit" ] || { echo "check-service: $unit: no such file" >&2; exit 1; }
target=$unit
root_option=()
if [ $# -gt 0 ]; then
    # The unit and its drop-ins in a scratch root, where systemd-analyze finds them by name.
    root=$(mktemp -d "${TMPDIR:-/tmp}/zal-unit.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    name=$(basename "$unit")
    mkdir -p "$root/etc/systemd/system/$name.d"
    cp "$unit" "$root/etc/systemd/system/$name"
    for dropin in "$@"; do
        [ -f "$dropin" ] || { echo "check-service: $dropin: no such file" >&2; exit 1; }
        cp "$dropin" "$root/etc/systemd/system/$name.d/"
    done
    target=$name
    root_option=(--root="$root")
    unit="$unit with $*"
fi

if ! command -v systemd-analyze >/dev/null; then
    echo "check-service: systemd-analyze not found: the exposure of $unit is not checked"
    exit 77
fi
if ! report=$(systemd-analyze security --offline=true "${root_option[@]}" --no-pager "$target" 2>&1); then
    if ! grep -q 'Overall exposure level' <<<"$report"; then
        echo "$report"
        echo "check-service: this systemd-analyze ($(systemd-analyze --version | head -1)) cannot" \
            "judge a unit file offline: the exposure of $unit is not checked"
        exit 77
    fi
fi
exposure=$(sed -nE 's/.*Overall exposure level for [^:]*: ([0-9.]+) .*/\1/p' <<<"$report")
if [ -z "$exposure" ]; then
    echo "$report"
    echo "check-service: no exposure level in the report" >&2
    exit 1
fi
if awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e > l) }'; then
    grep '✗' <<<"$report" || true
    echo "check-service: $unit has the exposure $exposure, above $limit" >&2
    exit 1
fi
echo "check-service: $unit has the exposure $exposure (at most $limit)"
