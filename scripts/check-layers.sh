#!/usr/bin/env bash
# Fails on an include that points up or across a layer, and on OS, Qt, SQLite, libpq or terminal
# headers in the layers below the front ends. docs/architecture.md draws the layers.
#   scripts/check-layers.sh        checks the tracked sources of this checkout
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder's library code may include, besides itself.
declare -A allowed=(
    [base]=""
    [platform]="base"
    [record]="base"
    [settings]="platform base"
    [text]="settings platform base"
    [transfer]="record platform base"
    [database]="record base"
    [product/cvsdb]="database platform base"
    [engine]="transfer database text settings record platform base"
    [testing]="engine product/cvsdb transfer database text settings record platform base"
    [languages]="text settings platform base"
    [apps/common]="base"
    [apps/cli]="apps/common engine product/cvsdb transfer database text settings record platform base"
    [apps/gui]="engine product/cvsdb transfer database text settings record platform base"
    [apps/cvsdb]="apps/common product/cvsdb database platform base"
    [bench]="apps/gui engine product/cvsdb transfer database text settings record platform base testing"
)
# Tests may also use the shared fixtures, and these folders' tests run the layers above them.
declare -A test_extra=(
    [product/cvsdb]="engine transfer record"
)
# The folders whose code must stay free of the system's and the front ends' headers.
core="base record settings text transfer database engine"
forbidden='^#include <(Q[A-Za-z]*|qt[a-z]*/.*|sqlite3\.h|libpq-fe\.h|termios\.h|curses\.h|ncurses\.h|unistd\.h|fcntl\.h|dirent\.h|signal\.h|syslog\.h|pwd\.h|poll\.h|sys/.*)>'

folder_of() {
    case "$1" in
        product/cvsdb/*) echo product/cvsdb ;;
        apps/*) echo "${1%/*}" | cut -d/ -f1-2 ;;
        */*) echo "${1%%/*}" ;;
        *) echo "" ;;
    esac
}

status=0
while IFS= read -r file; do
    folder=$(folder_of "$file")
    [ -n "$folder" ] || continue
    if [ -z "${allowed[$folder]+x}" ]; then
        echo "check-layers: $file: folder $folder has no place in the layers" >&2
        status=1
        continue
    fi
    is_test=0
    # apps/cli/crash: zal-cli-crash, built only with the tests and never installed.
    case "$file" in *_test.cpp | *_fuzz.cpp | *test_harness*.h | *test_support*.h | apps/cli/crash/*) is_test=1 ;; esac
    permitted=" ${allowed[$folder]} "
    if [ $is_test -eq 1 ]; then permitted+=" testing ${test_extra[$folder]:-} "; fi
    while IFS= read -r line; do
        target=${line#\#include \"}
        target=${target%\"*}
        to=$(folder_of "$target")
        [ -z "$to" ] || [ "$to" = "$folder" ] && continue
        if [[ "$permitted" != *" $to "* ]]; then
            echo "check-layers: $file includes $target: $folder may not include $to" >&2
            status=1
        fi
    done < <(grep -E '^#include "' "$file" || true)
    if [ $is_test -eq 0 ] && [[ " $core " == *" $folder "* ]]; then
        if grep -nE "$forbidden" "$file" >/dev/null; then
            grep -nE "$forbidden" "$file" | sed "s|^|check-layers: $file:|" >&2
            echo "check-layers: $file: only platform/ and the front ends include system headers" >&2
            status=1
        fi
    fi
done < <(git ls-files '*.cpp' '*.h')

[ $status -eq 0 ] && echo "check-layers: every include points down"
exit $status
