#!/usr/bin/env bash
# Renders the app's screens in both themes at 590x800 to build/default/screenshots/*.png:
# sign-in (empty, error), home (stopped, busy, connected), log (empty, 23 entries on page 3)
# and security (both states). Runs against the reference account service, with a private
# keyring and private settings (never the user's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
export CCACHE_BASEDIR="$PWD"
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build "$build" --target vantrel-ui-scenes vantrel-account-service -j2

out="$build/screenshots"
mkdir -p "$out"
exec tests/ui/with_private_keyring.sh bash -c '
    set -euo pipefail
    build=$1 out=$2
    export QT_QPA_PLATFORM=offscreen
    service_log=$(mktemp)
    "$build/tools/vantrel-account-service/vantrel-account-service" --listen 127.0.0.1:0 \
        --accounts tools/vantrel-account-service/demo-accounts.json >"$service_log" 2>&1 &
    service=$!
    trap "kill $service 2>/dev/null; rm -f $service_log" EXIT
    for _ in $(seq 100); do grep -q "listening on" "$service_log" && break; sleep 0.05; done
    export VANTREL_ACCOUNT_SERVICE_URL=$(sed -n "s/^listening on //p" "$service_log" | head -1)
    for scene in login-empty login-error home-stopped home-busy home-connected log-empty \
                 log-23 security-stopped security-connected; do
        for theme in light dark; do
            flag=""
            [ "$theme" = dark ] && flag=--dark
            "$build/tools/vantrel-ui-scenes/vantrel-ui-scenes" --scene "$scene" $flag \
                --out "$out/$scene-$theme.png" 2>/dev/null
            echo "wrote $out/$scene-$theme.png"
        done
    done
' screenshots "$build" "$out"
