#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and the benchmark: no TCP port, only a Unix socket
# in the cluster's own temporary folder, reached through the link LINK.
#   scripts/pg-test-cluster.sh start LINK   initdb into a new temporary folder, start the server,
#                                           and point LINK at the folder (its socket directory)
#   scripts/pg-test-cluster.sh stop LINK    stop the server, remove the folder and LINK
# As root the server runs under the postgres account (initdb refuses root). Fails, naming the
# Debian package, when the server's programs are missing.
set -euo pipefail

action=${1:?start or stop}
link=${2:?the link to the cluster folder}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
    echo "pg-test-cluster: initdb and pg_ctl are missing: install the Debian package postgresql" \
         "(scripts/install-deps.sh)" >&2
    exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
    as_server=(runuser -u postgres --)
fi

stop() {
    local dir
    dir=$(readlink "$link" 2>/dev/null || true)
    if [ -n "$dir" ] && [ -d "$dir" ]; then
        if [ -f "$dir/data/postmaster.pid" ]; then
            "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
        fi
        rm -rf "$dir"
    fi
    rm -f "$link"
}

case "$action" in
start)
    stop
    dir=$(mktemp -d /tmp/zal-pg.XXXXXX)
    chmod 755 "$dir"
    if [ ${#as_server[@]} -gt 0 ]; then chown postgres: "$dir"; fi
    trap 'stop' ERR
    "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; false; }
    ln -sfn "$dir" "$link"
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses='' -k $dir -c fsync=on -c max_connections=200" start >/dev/null \
        || { cat "$dir/server.log" >&2; false; }
    echo "pg-test-cluster: running in $dir (socket directory)"
    ;;
stop)
    stop
    ;;
*)
    echo "pg-test-cluster: start or stop" >&2
    exit 2
    ;;
esac
