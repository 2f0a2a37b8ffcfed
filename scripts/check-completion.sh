#!/usr/bin/env bash
# Drives the bash completion of zal-cli and cvsdb as bash would, with the built programs, and
# checks the words it offers: the commands, each command's options, the choices of a positional,
# and that an option's value or a flag does not count as the command.
#   scripts/check-completion.sh COMPLETION_SCRIPT ZAL_CLI CVSDB
set -euo pipefail
script=$1
PATH="$(dirname "$2"):$(dirname "$3"):$PATH"
export PATH
# compopt works only inside a completion that bash runs; here it has nothing to change.
compopt() { :; }
# shellcheck source=/dev/null
source "$script"

status=0
# expect "WORDS BEING COMPLETED" WORD...: the offered words include every WORD.
# refuse "WORDS" WORD...: the offered words include none of them.
offered() {
    read -r -a COMP_WORDS <<<"$1"
    if [[ $1 == *" " ]]; then COMP_WORDS+=(""); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zal_complete
    printf '%s\n' "${COMPREPLY[@]}"
}
expect() {
    local line=$1 words
    shift
    words=$(offered "$line")
    for word in "$@"; do
        if ! grep -qxF -- "$word" <<<"$words"; then
            echo "check-completion: \"$line\" does not offer $word (offers: $(tr '\n' ' ' <<<"$words"))" >&2
            status=1
        fi
    done
}
refuse() {
    local line=$1 words
    shift
    words=$(offered "$line")
    for word in "$@"; do
        if grep -qxF -- "$word" <<<"$words"; then
            echo "check-completion: \"$line\" offers $word" >&2
            status=1
        fi
    done
}

expect "zal-cli " transfer check watch delete mode input language
expect "zal-cli --" --user --password-file --quiet --verbose --version --help
expect "zal-cli ch" check
expect "zal-cli check --" --log --max-deletes --json
expect "zal-cli transfer --" --backup --max-deletes --restart --json
expect "zal-cli watch --" --interval --json
expect "zal-cli mode " manual automatic
# A flag is no value-taking option: the command after it is still found.
expect "zal-cli -q check --" --log --json
expect "zal-cli --user Supervisor watch --" --interval
refuse "zal-cli --user " transfer check
expect "cvsdb " init passwd add list
expect "cvsdb --" --database --version --help
expect "cvsdb list " persons ids departments
expect "cvsdb --database x.db add " department access-level user-group language
expect "cvsdb --database x.db list p" persons
# A positional that is given is not offered again, nor are the choices for the words after it.
refuse "cvsdb list persons " persons ids departments runs
refuse "cvsdb --database x.db list persons " persons ids
refuse "cvsdb add department " department access-level
refuse "cvsdb add department Office " department
refuse "zal-cli mode manual " manual automatic
expect "zal-cli -q mode " manual automatic
expect "cvsdb " init passwd add list upgrade copy
expect "cvsdb init --" --password-file --owner
expect "cvsdb --" --verbose

[ $status -eq 0 ] && echo "check-completion: zal-cli and cvsdb complete their commands and options"
exit $status
