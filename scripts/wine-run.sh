#!/usr/bin/env bash
# Runs a Windows program under wine64 in a throw-away prefix, created on first use.
# WINEPREFIX chooses the prefix (default: one per user under /tmp).
set -euo pipefail

loader=${VANTREL_WINE_LOADER:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/vantrel-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and their installers would prompt.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$loader" wineboot --init >/dev/null 2>&1
            "$(dirname "$loader")/wineserver" --wait 2>/dev/null || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$loader" "$@"
