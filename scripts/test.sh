#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test; then builds and runs
# the tests once more under AddressSanitizer and UndefinedBehaviorSanitizer. The normal build has
# the install prefix /usr, as the Debian packages have, and its tests also install it into a
# temporary DESTDIR and build and check the packages (packaging/CMakeLists.txt).
#   scripts/test.sh           everything
#   scripts/test.sh --quick   the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-layers.sh

jobs=$(nproc)
build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
if [ "${1:-}" != "--quick" ]; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DZAL_SANITIZE=ON -DZAL_BUILD_BENCH=OFF
fi
