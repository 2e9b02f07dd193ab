#!/usr/bin/env bash
# Sets up and runs Vantrel Connect on its embedded defaults: builds what is missing, starts the
# reference account service with the demo accounts on 127.0.0.1:8011, puts a core in the data
# folder (a real xray when one is installed there, otherwise the demonstration core), starts a
# local relay for the demo configuration, and starts Vantrel. Ctrl-C or closing the window stops
# everything this script started.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" \
    --target Vantrel vantrel-account-service vantrel-standin-core

build=build/default
data="${XDG_DATA_HOME:-$HOME/.local/share}/Vantrel"
core="$data/xray"
standin="$build/tools/vantrel-standin-core/vantrel-standin-core"
mkdir -p "$data"

pids=()
stop_all() {
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_all EXIT INT TERM

if [ -x "$core" ] && ! cmp -s "$core" "$standin"; then
    echo "run: using the Xray core at $core"
    for file in geoip.dat geosite.dat; do
        [ -f "$data/$file" ] || echo "run: MISSING $data/$file: the core's routing rules need it"
    done
    if ! getcap "$core" 2>/dev/null | grep -q cap_net_admin; then
        echo "run: MISSING the CAP_NET_ADMIN capability: the core cannot create its TUN adapter."
        echo "     Grant it with: sudo setcap cap_net_admin+ep '$core'"
    fi
else
    cp "$standin" "$core"
    chmod 700 "$core"
    echo "run: installed the DEMONSTRATION core at $core."
    echo "     It carries nothing beyond the local relay: your traffic does not leave through a"
    echo "     tunnel. Install a real Xray core there to connect for real (see README)."
fi

"$build/tools/vantrel-account-service/vantrel-account-service" \
    --listen 127.0.0.1:8011 --accounts tools/vantrel-account-service/demo-accounts.json &
pids+=($!)
python3 scripts/demo_relay.py 127.0.0.1 51821 &
pids+=($!)
sleep 1
echo "run: sign in as \"demo\" with the password \"demo-password-change-me\""

"$build/host/Vantrel" "$@" &
pids+=($!)
wait "${pids[-1]}" || true
