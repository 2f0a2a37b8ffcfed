#!/usr/bin/env bash
# The install test: installs the build into a temporary DESTDIR, stripped as the packages are,
# and checks that
# - exactly the files of packaging/installed-files.in are installed;
# - the installed zal-cli prints the version, and a demo transfer runs from the installation: its
#   cvsdb makes the database, its example file is transferred, its language library gives the
#   texts. Where a private mount namespace can be had (unshare, overlayfs), the installation is
#   laid over the real prefix and ZAL.INI has no LanguageDir: zal-cli finds its libraries by
#   itself. Elsewhere LanguageDir names them, and the built-in directory is checked as text;
# - no installed file holds the path of the build folder.
#   scripts/check-install.sh BUILD_DIR CHECK_SETTINGS
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=/dev/null
source "$2"

stage=$(mktemp -d "${TMPDIR:-/tmp}/zal-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/root
fail() {
    echo "check-install: $*" >&2
    exit 1
}

DESTDIR=$root cmake --install "$build" --strip >"$stage/install.log" ||
    { cat "$stage/install.log"; fail "cmake --install failed"; }

# Exactly the listed files.
(cd "$root" && find . ! -type d | sed 's/^\.//' | sort) >"$stage/found"
sed 's/^[a-z]* //' "$installed_files" | sort >"$stage/expected"
if ! diff -u "$stage/expected" "$stage/found" >"$stage/diff"; then
    cat "$stage/diff" >&2
    fail "the installed files differ from packaging/installed-files.in (- missing, + unexpected)"
fi

zal_cli=$root$bindir/zal-cli
cvsdb=$root$bindir/cvsdb
[ "$("$zal_cli" --version)" = "zal-cli $version" ] || fail "zal-cli --version does not print zal-cli $version"

# The programs know the installation's language directory.
programs=("$zal_cli")
[ "$gui" = ON ] && programs+=("$root$bindir/zal")
for program in "${programs[@]}"; do
    grep -qF --binary-files=text "$languagedir/" "$program" ||
        fail "$program does not hold the language directory $languagedir/"
done

# A demo installation: settings, database, the example transfer file.
demo=$stage/demo
mkdir -p "$demo/windows" "$demo/product"
printf '[Corvane-S v8]\r\nRouter.Exe=%s\r\nDatabase=%s\r\n' \
    "$demo/product/ROUTER.EXE" "$demo/product/corvane.db" >"$demo/windows/CORVN.INI"
printf '[ZAL]\r\nMode=1\r\nLanguage=ZAL_ENG.DLL\r\nInput=NewData.ZAL\r\n' >"$demo/windows/ZAL.INI"
(umask 077 && head -c 12 /dev/urandom | base64 >"$demo/password")  # 16 characters
db=$demo/product/corvane.db
run_cvsdb() {
    "$cvsdb" --database "$db" "$@" >"$stage/cvsdb.out" 2>&1 ||
        { cat "$stage/cvsdb.out" >&2; fail "cvsdb $* failed"; }
}
run_cvsdb init --password-file "$demo/password"
run_cvsdb add department Production Office
run_cvsdb add access-level Staff Visitor
run_cvsdb add user-group Users
run_cvsdb add language English
cp "$root$examplesdir/NewData.ZAL" "$demo/product/"

transfer=("$zal_cli" --user Supervisor --password-file "$demo/password" transfer)
export ZAL_WINDIR=$demo/windows
overlay='mount -t overlay zal-install -o "lowerdir=$1:$2" "$2" && shift 2 && exec "$@"'
unshare_options=(--mount)
[ "$(id -u)" -eq 0 ] || unshare_options+=(--map-root-user)
status=0
if [ -d "$datadir" ] && unshare "${unshare_options[@]}" sh -c "$overlay" overlay \
    "$root$datadir" "$datadir" true 2>/dev/null; then
    unshare "${unshare_options[@]}" sh -c "$overlay" overlay "$root$datadir" "$datadir" \
        "${transfer[@]}" >"$stage/out" 2>&1 || status=$?
    echo "check-install: the demo transfer found the languages in $languagedir by itself"
else
    printf 'LanguageDir=%s\r\n' "$root$languagedir" >>"$demo/windows/ZAL.INI"
    "${transfer[@]}" >"$stage/out" 2>&1 || status=$?
    echo "check-install: no private mount namespace here: the demo transfer named the" \
        "installed languages in LanguageDir, and the built-in $languagedir/ was checked as text"
fi
log=$demo/product/NewData.LOG
if [ $status -ne 2 ] || ! grep -q '^& 22 lines read, 6 lines rejected\.' "$log" ||
    [ "$(grep -c '^& [0-9]*	' "$log")" -ne 6 ]; then
    cat "$stage/out" "$log" 2>/dev/null >&2 || true
    fail "the demo transfer gave exit status $status, not 2 with 6 of 22 lines rejected"
fi
"$cvsdb" --database "$db" list persons | grep -q '^Garcia Luis	P1003	Production' ||
    fail "the demo transfer did not add Garcia Luis"

# Nothing points into the build folder.
if grep -rlF --binary-files=text "$build" "$root" >"$stage/pointing"; then
    sed 's/^/  /' "$stage/pointing" >&2
    fail "these installed files hold the build folder's path $build"
fi
echo "check-install: $(wc -l <"$stage/found") files installed under $prefix, zal-cli $version" \
    "runs from them, none holds $build"
