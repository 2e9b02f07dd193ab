#!/usr/bin/env bash
# Runs a command on a private session bus on which no Secret Service is or can be started (no
# service folders, so nothing is activated on demand), with private preference and data
# folders. Usage: with_private_bus.sh COMMAND [ARGS...]
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" HOME="$scratch/home"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

cat > "$scratch/session.conf" <<CONF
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

# Not exec: the trap removes the scratch folder when the command ends.
dbus-run-session --config-file="$scratch/session.conf" -- "$@"
