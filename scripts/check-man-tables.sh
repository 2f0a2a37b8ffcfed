#!/usr/bin/env bash
# Checks that a man page built with pandoc has every table of its Markdown source, row for row:
# a table whose delimiter row is malformed comes out as run-on text, and a cell that the roff
# writer mangles runs into the next row. Prints the rows of each table on both sides.
#   scripts/check-man-tables.sh PAGE.gz SOURCE.md
set -euo pipefail
page=$1
source=$2

# The rows (header and body) of each Markdown table, one number a line.
markdown_rows() {
    awk '
        /^\|.*\|[[:space:]]*$/ { rows++; if ($0 ~ /^\|([[:space:]]*:?-+:?[[:space:]]*\|)+[[:space:]]*$/) { delim = 1; rows-- }; next }
        { if (rows > 0 && delim) print rows; rows = 0; delim = 0 }
        END { if (rows > 0 && delim) print rows }
    ' "$1"
}

# The rows of each tbl table: every row ends with a line "T}" (its last cell), cells in between
# are joined by "T}@T{".
roff_rows() {
    zcat -f "$1" | awk '
        /^\.TS/ { inside = 1; rows = 0; next }
        /^\.TE/ { if (inside) print rows; inside = 0; next }
        inside && /^T}$/ { rows++ }
    '
}

expected=$(markdown_rows "$source" | tr '\n' ' ')
found=$(roff_rows "$page" | tr '\n' ' ')
if [ "$expected" != "$found" ]; then
    echo "check-man-tables: $page: tables with rows [ $found] where $source has [ $expected]" >&2
    exit 1
fi
echo "check-man-tables: $page: $(wc -w <<<"$expected") tables, rows as in $source"
