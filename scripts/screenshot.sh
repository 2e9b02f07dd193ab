#!/usr/bin/env bash
# Renders the app's screens in both themes at 590x800 to build/default/screenshots/*.png:
# sign-in (empty, error), home (stopped, busy, connected, a long account and place name, an
# expired account, a lost tunnel coming back), the notice of a refused connect with the core's long last line, log (empty,
# 23 entries on page 3, 57 on the short last page, the core's own long lines, the filter
# drop-down open, a row's tooltip and its detail view, a row reached by keyboard, the box of a
# failed export), the start and stop button focused by keyboard, and security (both states);
# then a few of them at the window's minimum size ("-min"), and as the window opens on a
# 1920x1080 screen at 150 % ("-150": 590x654 logical pixels, 885x981 on the screen) and 200 %
# ("-200": 590x490), and on a 1366x768 screen at 150 % ("-768-150": 590x472) and 200 %
# ("-768-200": 590x354), less the panel and the title bar. Every screen again in English
# ("-en", and "-en-min" at the minimum size), and in a pseudo-translation a third longer than
# English ("-pseudo-min", scripts/pseudo-translation.py) to show what a longer language would
# clip.
# Runs against the reference account service with the scenes' accounts, with a private keyring
# and private settings (never the user's).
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
        --accounts tools/vantrel-ui-scenes/scene-accounts.json >"$service_log" 2>&1 &
    service=$!
    trap "kill $service 2>/dev/null; rm -f $service_log" EXIT
    for _ in $(seq 100); do grep -q "listening on" "$service_log" && break; sleep 0.05; done
    export VANTREL_ACCOUNT_SERVICE_URL=$(sed -n "s/^listening on //p" "$service_log" | head -1)
    render() {  # scene, theme, suffix, extra flags
        local scene=$1 theme=$2 suffix=$3
        shift 3
        local flags=("$@")
        [ "$theme" = dark ] && flags+=(--dark)
        "$build/tools/vantrel-ui-scenes/vantrel-ui-scenes" --scene "$scene" "${flags[@]}" \
            --out "$out/$scene-$theme$suffix.png" 2>/dev/null
        echo "wrote $out/$scene-$theme$suffix.png"
    }
    scenes="login-empty login-error home-stopped home-busy home-connected home-long
            home-expired home-reconnecting notice-long log-empty log-23 log-57 log-core
            log-filter-open log-tooltip log-detail log-keyboard log-export-failed
            home-keyboard security-stopped security-connected"
    for scene in $scenes; do
        for theme in light dark; do render "$scene" "$theme" ""; done
    done
    for scene in login-error home-long home-reconnecting log-core security-stopped; do
        for theme in light dark; do render "$scene" "$theme" -min --minimum; done
    done
    for scene in login-error home-connected log-23 security-connected; do
        for theme in light dark; do
            QT_SCALE_FACTOR=1.5 render "$scene" "$theme" -150 --size 590x654
        done
    done
    for scene in login-error home-connected security-stopped; do
        for theme in light dark; do
            QT_SCALE_FACTOR=2 render "$scene" "$theme" -200 --size 590x490
            QT_SCALE_FACTOR=1.5 render "$scene" "$theme" -768-150 --size 590x472
            QT_SCALE_FACTOR=2 render "$scene" "$theme" -768-200 --size 590x354
        done
    done
    python3 scripts/pseudo-translation.py "$out/pseudo.qm"
    for scene in $scenes; do
        for theme in light dark; do
            render "$scene" "$theme" -en --english
            render "$scene" "$theme" -en-min --english --minimum
        done
        render "$scene" light -pseudo-min --catalogue "$out/pseudo.qm" --minimum
    done
' screenshots "$build" "$out"
