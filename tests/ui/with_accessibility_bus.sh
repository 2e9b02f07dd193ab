#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a private session bus, accessibility bus
# and Secret Service (an unlocked, empty "login" keyring), with private preference and data
# folders, and stops everything it started by pid. The session bus activates nothing, so no
# other desktop service gets started.
# Usage: with_accessibility_bus.sh COMMAND [ARGS...]
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-a11y.XXXXXX")
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch/home"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

pids=()
a11y_address=""
keyring_pid=""

# The accessibility bus's daemon and registry are not our children: ask the bus for them.
bus_pid_of() {
    dbus-send --bus="$a11y_address" --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" \
        2>/dev/null | awk '{print $2}'
}

cleanup() {
    local status=$?
    [[ -n "$keyring_pid" ]] && kill "$keyring_pid" 2>/dev/null || true
    if [[ -n "$a11y_address" ]]; then
        local registry bus
        registry=$(bus_pid_of org.a11y.atspi.Registry || true)
        bus=$(bus_pid_of org.freedesktop.DBus || true)
        [[ -n "$registry" ]] && kill "$registry" 2>/dev/null || true
        [[ -n "$bus" ]] && kill "$bus" 2>/dev/null || true
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    done
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

# Xvfb reports its display number on fd 5 once it accepts clients.
mkfifo "$scratch/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
read -r -t 20 display <"$scratch/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

cat >"$scratch/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$scratch/session.conf" --fork --print-address=3 --print-pid=4 \
    3>"$scratch/bus.address" 4>"$scratch/bus.pid"
pids+=("$(cat "$scratch/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# The keyring daemon forks into the background; the session bus names its process.
mkdir -p "$XDG_DATA_HOME/keyrings"
printf 'login' >"$XDG_DATA_HOME/keyrings/default"
printf '[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
    >"$XDG_DATA_HOME/keyrings/login.keyring"
chmod 0600 "$XDG_DATA_HOME/keyrings/default" "$XDG_DATA_HOME/keyrings/login.keyring"
gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
for _ in $(seq 200); do
    keyring_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
        string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}' || true)
    [[ -n "$keyring_pid" ]] && break
    sleep 0.05
done
[[ -n "$keyring_pid" ]] || { echo "the Secret Service did not start" >&2; exit 1; }

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>"$scratch/at-spi.log" &
pids+=($!)
for _ in $(seq 200); do
    a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ' || true)
    [[ -n "$a11y_address" ]] && break
    sleep 0.05
done
[[ -n "$a11y_address" ]] || { echo "the accessibility bus did not start" >&2; exit 1; }

"$@"
