#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds, prepares a demo installation in
# demo/ (git-ignored) and runs a transfer of the sample file on it.
#
#   scripts/demo.sh                          a new supervisor password is generated and printed
#   ZAL_DEMO_PASSWORD=... scripts/demo.sh    use this password instead
#
# Afterwards the installation stays in demo/; the commands to try next are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target zal-cli cvsdb zal_languages -j "$(nproc)"

zal_cli=$root/build/apps/cli/zal-cli
cvsdb=$root/build/apps/cvsdb/cvsdb
demo=$root/demo

# A fresh installation each time: settings, language library, database, transfer file.
rm -rf "$demo"
mkdir -p "$demo/windows" "$demo/product" "$demo/languages"
export ZAL_WINDIR=$demo/windows

printf '[Corvane-S v8]\r\nRouter.Exe=%s\r\nDatabase=%s\r\n' \
    "$demo/product/ROUTER.EXE" "$demo/product/corvane.db" >"$ZAL_WINDIR/CORVN.INI"
printf '[ZAL]\r\nMode=1\r\nLanguage=ZAL_ENG.DLL\r\nLanguageDir=%s\r\nInput=NewData.ZAL\r\n' \
    "$demo/languages" >"$ZAL_WINDIR/ZAL.INI"
cp build/languages/ZAL_ENG.DLL build/languages/ZAL_ENG.HTM "$demo/languages/"

# The supervisor password: given, or new and shown once. Only the owner can read the file.
password_file=$demo/supervisor-password
if [ -n "${ZAL_DEMO_PASSWORD:-}" ]; then
    password=$ZAL_DEMO_PASSWORD
    generated=no
else
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    generated=yes
fi
(umask 077 && printf '%s\n' "$password" >"$password_file")
unset password

"$cvsdb" --database "$demo/product/corvane.db" init --password-file "$password_file"
"$cvsdb" --database "$demo/product/corvane.db" add department Production Office
"$cvsdb" --database "$demo/product/corvane.db" add access-level Staff Visitor
"$cvsdb" --database "$demo/product/corvane.db" add user-group Users
"$cvsdb" --database "$demo/product/corvane.db" add language English

cp examples/NewData.ZAL "$demo/product/NewData.ZAL"

# The supervisor's user name is string 5255 of the English library.
login=(--user Supervisor --password-file "$password_file")

echo
echo "== zal-cli transfer  (rejected lines appear on stderr as they happen)"
status=0
"$zal_cli" "${login[@]}" transfer || status=$?
echo "(exit status $status: 0 all applied, 2 some lines rejected)"

echo
echo "== The log beside the transfer file: $demo/product/NewData.LOG"
tr -d '\r' <"$demo/product/NewData.LOG"

echo
echo "== The database afterwards: cvsdb list persons"
"$cvsdb" --database "$demo/product/corvane.db" list persons
echo
echo "== cvsdb list ids"
"$cvsdb" --database "$demo/product/corvane.db" list ids

echo
if [ "$generated" = yes ]; then
    echo "The supervisor password of this demo is: $(cat "$password_file")"
    echo "(it is kept only in $password_file, readable by you alone)"
fi
# Quoted, so that the commands can be pasted as they stand even from a folder with blanks.
command=$(printf '%q ' "$zal_cli" "${login[@]}")
cat <<EOT
Try next:
  export ZAL_WINDIR=$(printf '%q' "$ZAL_WINDIR")
  ${command}mode
  ${command}input
  ${command}language
  ${command}delete --rest
  $(printf '%q' "$zal_cli") --help
EOT
