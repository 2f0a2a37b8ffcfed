#!/usr/bin/env bash
# Checks that a command's --help and its man page source name the same commands and options:
# every subcommand of `PROGRAM --help` and every option of `PROGRAM --help` and
# `PROGRAM SUBCOMMAND --help` is a term of the man page's definition lists (a line that begins
# with a back-quoted name), and every command of its COMMANDS section and every option among its
# terms is in the help.
#   scripts/check-help.sh PROGRAM MAN_SOURCE.md
set -euo pipefail
program=$1
page=$2
name=$(basename "$program")

# The names of one help text: "command NAME" for the subcommands, "option NAME" for the options.
help_names() {
    awk '
        /^[A-Z][A-Za-z ]*:$/ { section = $0; next }
        /^[^ ]/ || /^$/ { section = ""; next }
        section == "Subcommands:" && /^  [a-z]/ { print "command " $1 }
        section == "Options:" && /^  -/ {
            n = split($1, names, ",")
            for (i = 1; i <= n; i++) print "option " names[i]
        }'
}

# The names of the man page's definition terms, the same way.
page_names() {
    awk '
        /^# / { section = substr($0, 3); next }
        /^`/ {
            line = $0
            if (section == "COMMANDS" && match(line, /^`[a-z][a-z0-9-]*`/))
                print "command " substr(line, 2, RLENGTH - 2)
            while (match(line, /`-[^`]*`/)) {
                print "option " substr(line, RSTART + 1, RLENGTH - 2)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$page"
}

help=$("$program" --help | help_names)
for command in $(sed -n 's/^command //p' <<<"$help"); do
    help+=$'\n'$("$program" "$command" --help | help_names)
done
in_help=$(sort -u <<<"$help")
in_page=$(page_names | sort -u)
[ -n "$in_help" ] || { echo "check-help: $name --help names nothing" >&2; exit 1; }

status=0
while read -r kind item; do
    echo "check-help: $name --help has the $kind $item, which $page does not describe" >&2
    status=1
done < <(comm -23 <(echo "$in_help") <(echo "$in_page"))
while read -r kind item; do
    echo "check-help: $page describes the $kind $item, which $name --help does not have" >&2
    status=1
done < <(comm -13 <(echo "$in_help") <(echo "$in_page"))
[ $status -eq 0 ] &&
    echo "check-help: $name --help and $page name the same $(wc -l <<<"$in_help")" \
        "commands and options"
exit $status
