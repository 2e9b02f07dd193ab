#!/usr/bin/env bash
# Runs scripts/run.sh up to its start-up checks in a throw-away home, in a private network
# namespace (so that 127.0.0.1:8011 is this test's own), on a build tree that is already made.
# Usage: run_script_test.sh CASE BUILD_TREE
#   user-files  the user's data folder holds a non-executable core, a symlinked one, or a real
#               one: none of it is written, and the demonstration runs from its own folder
#   port-taken  127.0.0.1:8011 is taken: the script fails with a clear message and no sign-in
set -euo pipefail

if [ "${VANTREL_RUN_TEST_NAMESPACE:-}" != 1 ]; then
    export VANTREL_RUN_TEST_NAMESPACE=1
    exec unshare --net --map-root-user "$0" "$@"
fi
ip link set lo up

case_name=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
standin="$build/tools/vantrel-standin-core/vantrel-standin-core"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-run-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# Everything about the files under a folder, also through symlinks' targets.
snapshot() {
    find "$@" -printf '%p %y %m %s %l\n' | sort
    find -L "$@" -type f -exec sha256sum {} + | sort
}

run_script() {
    env -u XDG_DATA_HOME -u VANTREL_DATA_FOLDER HOME="$home" VANTREL_RUN_BUILD="$build" \
        VANTREL_RUN_CHECK_ONLY=1 "$source_dir/scripts/run.sh" >"$scratch/out" 2>&1
}

user_files() {
    local layout
    for layout in non-executable symlinked real; do
        home="$scratch/$layout/home"
        local data="$home/.local/share/Vantrel" outside="$scratch/$layout/opt"
        mkdir -p "$data" "$outside"
        case $layout in
            non-executable)
                echo "the user's own core" >"$data/xray"
                chmod 644 "$data/xray"
                ;;
            symlinked)
                echo "a core elsewhere" >"$outside/xray"
                chmod 644 "$outside/xray"
                ln -s "$outside/xray" "$data/xray"
                ;;
            real)
                printf '#!/bin/sh\nexit 0\n' >"$data/xray"
                chmod 755 "$data/xray"
                ;;
        esac
        echo "config of the user" >"$data/config.json"
        local before
        before=$(snapshot "$home" "$outside")
        rm -rf "$build/demo-data"

        local status=0
        run_script || status=$?
        check "$layout: the checks pass" test "$status" -eq 0
        check "$layout: nothing of the user's changed" test "$(snapshot "$home" "$outside")" = "$before"
        check "$layout: the sign-in line is shown" grep -q 'sign in as "demo"' "$scratch/out"
        if [ "$layout" = real ]; then
            check "$layout: the user's core is used" grep -q "using the Xray core at $data/xray" "$scratch/out"
            check "$layout: no demonstration folder" test ! -e "$build/demo-data"
        else
            check "$layout: the demonstration core has its own folder" \
                cmp -s "$standin" "$build/demo-data/Vantrel/xray"
            check "$layout: the demonstration core is executable" test -x "$build/demo-data/Vantrel/xray"
        fi
        [ "$failures" -eq 0 ] || cat "$scratch/out"
    done
}

port_taken() {
    home="$scratch/home"
    mkdir -p "$home"
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 8011)); s.listen()
print("taken", flush=True); time.sleep(120)' >"$scratch/holder" &
    local holder=$!
    for _ in $(seq 50); do grep -q taken "$scratch/holder" && break; sleep 0.1; done

    local status=0
    run_script || status=$?
    kill "$holder"
    check "the script fails" test "$status" -ne 0
    check "no sign-in line" bash -c "! grep -q 'sign in as' '$scratch/out'"
    check "the message names the port" grep -q "FAILED: .*127.0.0.1:8011" "$scratch/out"
    [ "$failures" -eq 0 ] || cat "$scratch/out"
}

case $case_name in
    user-files) user_files ;;
    port-taken) port_taken ;;
    *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
exit $((failures > 0))
