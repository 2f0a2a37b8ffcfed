#!/usr/bin/env bash
# Checks the exposure of the service unit with systemd-analyze security: at most 2.5. Exits 77
# (skipped) when systemd-analyze is missing or cannot judge a unit file on its own (--offline
# needs systemd 250).
#   scripts/check-service.sh UNIT_FILE
set -euo pipefail
unit=$1
limit=2.5
[ -f "$unit" ] || { echo "check-service: $unit: no such file" >&2; exit 1; }

if ! command -v systemd-analyze >/dev/null; then
    echo "check-service: systemd-analyze not found: the exposure of $unit is not checked"
    exit 77
fi
if ! report=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1); then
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
