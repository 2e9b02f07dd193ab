#!/usr/bin/env bash
# Runs a command with a private session bus, a private Secret Service (gnome-keyring) and
# private preference and data folders, so that tests never reach the user's keyring or
# settings. Usage: with_private_keyring.sh COMMAND [ARGS...]
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch/home"
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_CONFIG_HOME" "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A pre-made, unlocked "login" collection: without it the daemon would try to prompt.
printf 'login' > "$XDG_DATA_HOME/keyrings/default"
cat > "$XDG_DATA_HOME/keyrings/login.keyring" <<'KEYRING'
[keyring]
display-name=login
ctime=0
mtime=0
lock-on-idle=false
lock-after=false
KEYRING
chmod 0600 "$XDG_DATA_HOME/keyrings/default" "$XDG_DATA_HOME/keyrings/login.keyring"

# Not exec'd: the scratch folder is removed when this script ends.
dbus-run-session -- bash -c \
    'gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 && exec "$@"' keyring "$@"
