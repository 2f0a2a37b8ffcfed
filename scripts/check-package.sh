#!/usr/bin/env bash
# The package test: builds the Debian packages with CPack and checks
# - each package's control data (dpkg-deb -I): name, version, library dependencies that
#   dpkg-shlibdeps found, and zal's dependency on zal-tools of the same version;
# - each package's files (dpkg-deb -c): exactly its component's lines of
#   packaging/installed-files.in;
# - that zal-cli --version runs from the packages unpacked into a scratch root, and that apt could
#   install them here (apt-get --simulate);
# - that zal-tools does not depend on libpq (the PostgreSQL store is zal-tools-postgresql's), and
#   that cvsdb from the unpacked zal-tools alone names that package for a server database;
# - lintian, where it is installed: no error and no warning.
# Exits 77 (skipped) where dpkg-deb or dpkg-shlibdeps is missing, and for a build whose prefix is
# not /usr.
#   scripts/check-package.sh BUILD_DIR CHECK_SETTINGS
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=/dev/null
source "$2"
fail() {
    echo "check-package: $*" >&2
    exit 1
}
if [ "$prefix" != /usr ]; then
    echo "check-package: the build has the prefix $prefix: Debian packages are built from a" \
        "build with the prefix /usr (-DCMAKE_INSTALL_PREFIX=/usr)"
    exit 77
fi
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v $tool >/dev/null; then
        echo "check-package: $tool not found (scripts/install-deps.sh installs it):" \
            "no package is built"
        exit 77
    fi
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/zal-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$stage/out" >"$stage/cpack.log" 2>&1 ||
    { cat "$stage/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
declare -A package_of=([tools]=zal-tools [gui]=zal [postgresql]=zal-tools-postgresql)
components=(tools postgresql)
[ "$gui" = ON ] && components+=(gui)
debs=()
for component in "${components[@]}"; do
    package=${package_of[$component]}
    deb=$stage/out/${package}_${version}_${arch}.deb
    [ -f "$deb" ] || { ls "$stage/out" >&2; fail "cpack made no $(basename "$deb")"; }
    debs+=("$deb")

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "$package" ] || fail "$deb: Package is $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "$deb: Version is $(field Version)"
    depends=$(field Depends)
    # Libraries that the programs link, found by dpkg-shlibdeps; none of them is listed by hand.
    case $component in
        tools) needed=(libc6 "libstdc\\+\\+6" libsodium23 libsqlite3-0 "libfmt[0-9]*") ;;
        gui)
            needed=(libc6 "libqt6widgets6[a-z0-9]*" "libqt6gui6[a-z0-9]*"
                "zal-tools \(= $version\)")
            ;;
        postgresql) needed=(libc6 "libstdc\\+\\+6" libpq5 "zal-tools \(= $version\)") ;;
    esac
    for dependency in "${needed[@]}"; do
        grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" ||
            fail "$deb: Depends has no $dependency: $depends"
    done

    if [ "$component" = tools ] && grep -qE "(^|, )libpq" <<<"$depends"; then
        fail "$deb: zal-tools depends on libpq, which only zal-tools-postgresql needs: $depends"
    fi

    # Exactly the files of the component.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$stage/found"
    sed -n "s/^$component //p" "$installed_files" | sort >"$stage/expected"
    if ! diff -u "$stage/expected" "$stage/found" >"$stage/diff"; then
        cat "$stage/diff" >&2
        fail "$deb: its files differ from packaging/installed-files.in (- missing, + unexpected)"
    fi
    # zal-tools alone first: a server database then names the missing package.
    if [ "$component" = tools ]; then
        dpkg-deb -x "$deb" "$stage/tools-only"
        missing=$("$stage/tools-only$bindir/cvsdb" --database "host=/nonexistent dbname=x" \
            list persons 2>&1 || true)
        grep -q "zal-tools-postgresql" <<<"$missing" ||
            fail "cvsdb without zal-tools-postgresql does not name it for a server database: $missing"
    fi
    dpkg-deb -x "$deb" "$stage/root"
    echo "check-package: $(basename "$deb"): $(wc -l <"$stage/found") files; Depends: $depends"
done

[ "$("$stage/root$bindir/zal-cli" --version)" = "zal-cli $version" ] ||
    fail "zal-cli --version from the unpacked packages does not print zal-cli $version"
# With zal-tools-postgresql the plugin loads from its installed folder, and the failure is the
# server's.
reached=$("$stage/root$bindir/cvsdb" --database "host=/nonexistent dbname=x" list persons 2>&1 ||
    true)
if grep -q "zal-tools-postgresql" <<<"$reached"; then
    fail "cvsdb from the unpacked packages does not load the PostgreSQL plugin: $reached"
fi

if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "${debs[@]}" >"$stage/apt.log" 2>&1 ||
        { cat "$stage/apt.log" >&2; fail "apt-get could not install the packages here"; }
    echo "check-package: apt-get --simulate installs them here"
fi

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --suppress-tags-from-file /dev/null "${debs[@]}" \
        >"$stage/lintian.log" 2>&1 || { cat "$stage/lintian.log" >&2; fail "lintian complains"; }
    sed 's/^/  /' "$stage/lintian.log"
    echo "check-package: lintian: no error, no warning"
else
    echo "check-package: lintian not installed: the packages are not linted"
fi
