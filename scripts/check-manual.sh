#!/usr/bin/env bash
# Checks the operator's manual docs/transfer-file.md against the code and the English library:
# - every message number that the engine can give a line or a run has a row in one of the
#   manual's message tables ("| 5393 | "text" | ...", the text in backquotes where it holds a
#   backslash, so that it is shown as it stands). Those are the msg:: constants that the
#   code of transfer/, database/, record/ and engine/transfer_* names (tests left out), and every
#   field number (msg::Field*), which the operations also compute from a field's position;
# - every row names a number of base/message_ids.h, once, with the text that languages/ZAL_ENG.rc
#   gives it.
#   scripts/check-manual.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
manual=docs/transfer-file.md

declare -A number_of name_of english
while read -r name number; do
    number_of[$name]=$number
    name_of[$number]=$name
done < <(sed -nE 's/^constexpr MessageId ([A-Za-z0-9]+) = ([0-9]+);.*/\1 \2/p' base/message_ids.h)
while IFS=$'\t' read -r name text; do
    english[$name]=$text
done < <(sed -nE 's/^[[:space:]]*IDS_([A-Za-z0-9]+), "(.*)"[[:space:]]*$/\1\t\2/p' \
    languages/ZAL_ENG.rc)

status=0
fail() {
    echo "check-manual: $*" >&2
    status=1
}

# The rows of the manual's message tables.
declare -A row_text
while IFS=$'\t' read -r number text; do
    if [ -n "${row_text[$number]+x}" ]; then
        fail "$manual: $number has more than one row"
    fi
    row_text[$number]=$text
done < <(sed -nE 's/^\| *([0-9]+) *\| *`?"([^"]*)"`? *\|.*/\1\t\2/p' "$manual")
[ ${#row_text[@]} -gt 0 ] || fail "$manual: no message table found"

# The numbers that the engine can give.
declare -A required
mapfile -t sources < <(find transfer database record engine -maxdepth 1 -type f \
    \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' ! -name '*_fuzz.cpp' |
    grep -E '^(transfer|database|record)/|^engine/transfer_' | sort)
while IFS=: read -r file name; do
    required[$name]=$file
done < <(grep -oE 'msg::[A-Z][A-Za-z0-9]*' "${sources[@]}" | sed 's/msg:://' | sort -u -t: -k2,2)
for name in "${!number_of[@]}"; do
    if [[ $name == Field* ]]; then
        required[$name]=${required[$name]:-"the field numbers"}
    fi
done
unset 'required[Success]' 'required[kAllMessageIds]'

for name in $(printf '%s\n' "${!required[@]}" | sort); do
    number=${number_of[$name]:-}
    if [ -z "$number" ]; then
        fail "msg::$name (${required[$name]}) is not in base/message_ids.h"
    elif [ -z "${row_text[$number]+x}" ]; then
        fail "$manual: message $number (msg::$name, used in ${required[$name]}) has no row:" \
            "say what it means and how to fix the line"
    fi
done

for number in $(printf '%s\n' "${!row_text[@]}" | sort -n); do
    name=${name_of[$number]:-}
    if [ -z "$name" ]; then
        fail "$manual: $number is no message number of base/message_ids.h"
    elif [ "${row_text[$number]}" != "${english[$name]:-}" ]; then
        fail "$manual: $number says \"${row_text[$number]}\"," \
            "the English library \"${english[$name]:-}\""
    fi
done

[ $status -eq 0 ] && echo "check-manual: ${#required[@]} message numbers of the engine," \
    "${#row_text[@]} rows, all as the English library says"
exit $status
