#!/usr/bin/env bash
# Sets up and runs Vantrel Connect on its embedded defaults: installs and builds what is missing
# (in a build tree of its own, without the tests), starts the reference account service with the
# demo accounts on 127.0.0.1:8011 and a local relay for the demo configuration, and starts
# Vantrel. Ctrl-C or closing the window stops everything this script started.
#
# A real Xray core in the user's data folder is used from there, as the installed program would.
# Otherwise the demonstration runs from a data folder of its own in the build tree, with the
# demonstration core. This script only reads the user's data folder; it never writes there.
#
# For checks: VANTREL_RUN_BUILD=<build tree> uses a tree that is already built (nothing is
# installed or built), and VANTREL_RUN_CHECK_ONLY=1 ends after the start-up checks, before the
# program starts.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "run: FAILED: $*" >&2
    exit 1
}

if [ -n "${VANTREL_RUN_BUILD:-}" ]; then
    build=$VANTREL_RUN_BUILD
else
    build=build/run
    scripts/install-deps.sh || fail "installing the packages the program needs"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTREL_BUILD_TESTS=OFF >/dev/null || fail "configuring the build in $build"
    cmake --build "$build" -j "$(nproc)" \
        --target Vantrel vantrel-account-service vantrel-standin-core || fail "building"
fi
build=$(cd "$build" && pwd)
host="$build/host/Vantrel"
service="$build/tools/vantrel-account-service/vantrel-account-service"
standin="$build/tools/vantrel-standin-core/vantrel-standin-core"
for program in "$host" "$service" "$standin"; do
    [ -x "$program" ] || fail "$program is missing: build it first"
done

user_data="${XDG_DATA_HOME:-$HOME/.local/share}/Vantrel"
user_core="$user_data/xray"
if [ -f "$user_core" ] && [ -x "$user_core" ] && ! cmp -s "$user_core" "$standin"; then
    echo "run: using the Xray core at $user_core"
    for file in geoip.dat geosite.dat; do
        [ -f "$user_data/$file" ] || echo "run: MISSING $user_data/$file: the core's routing rules need it"
    done
    if ! getcap "$user_core" 2>/dev/null | grep -q cap_net_admin; then
        echo "run: MISSING the CAP_NET_ADMIN capability: the core cannot create its TUN adapter."
        echo "     Grant it with: sudo setcap cap_net_admin+ep '$user_core'"
    fi
    unset VANTREL_DATA_FOLDER
else
    if cmp -s "$user_core" "$standin"; then
        echo "run: $user_core is a demonstration core left by an earlier version of this script;"
        echo "     an installed Vantrel would use it and connect to nothing. Remove it yourself."
    elif [ -e "$user_core" ] || [ -L "$user_core" ]; then
        echo "run: $user_core is not an executable core; it is left as it is."
    fi
    demo_data="$build/demo-data/Vantrel"
    mkdir -p -m 0700 "$demo_data"
    # Removing first means the copy never writes through whatever stands at that name.
    rm -f "$demo_data/xray"
    install -m 0700 "$standin" "$demo_data/xray"
    export VANTREL_DATA_FOLDER="$demo_data"
    echo "run: the DEMONSTRATION core runs from $demo_data."
    echo "     It carries nothing beyond the local relay: your traffic does not leave through a"
    echo "     tunnel. Install a real Xray core at $user_core to connect for real (see README)."
fi

logs="$build/run-logs"
mkdir -p "$logs"
pids=()
stop_all() {
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_all EXIT INT TERM

# Waits until the log holds a line that starts with the text, or the process has ended.
wait_for_line() {
    local log=$1 text=$2 pid=$3
    for _ in $(seq 100); do
        grep -q "^$text" "$log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# A fresh token for the account service's admin endpoints, readable by this user only.
admin_token="$logs/admin-token"
rm -f "$admin_token"
(umask 077 && od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$admin_token") ||
    fail "writing the admin token to $admin_token"
"$service" --listen 127.0.0.1:8011 --accounts tools/vantrel-account-service/demo-accounts.json \
    --admin-token-file "$admin_token" >"$logs/account-service.log" 2>&1 &
pids+=($!)
if ! wait_for_line "$logs/account-service.log" "listening on " "$!"; then
    cat "$logs/account-service.log" >&2
    fail "the account service cannot listen on 127.0.0.1:8011 (is the port taken?)"
fi
python3 scripts/demo_relay.py 127.0.0.1 51821 >"$logs/relay.log" 2>&1 &
pids+=($!)
if ! wait_for_line "$logs/relay.log" "demo relay on " "$!"; then
    tail -n 3 "$logs/relay.log" >&2
    fail "the demo relay cannot listen on 127.0.0.1:51821 (is the port taken?)"
fi
echo "run: the account service and the relay log to $logs"
echo "run: the account service's admin token is in $admin_token"
echo "run: sign in as \"demo\" with the password \"demo-password-change-me\""

if [ "${VANTREL_RUN_CHECK_ONLY:-}" = 1 ]; then
    echo "run: start-up checks passed; Vantrel not started"
    exit 0
fi
"$host" "$@" &
pids+=($!)
wait "${pids[-1]}" || true
