#!/usr/bin/env bash
# Runs the Windows installer and the installed app under wine on a private Xvfb display, as a
# user would: the installer installs silently (/S) per machine with its Start-menu entry and
# uninstall entry; the installed Vantrel.exe opens its window centred at its size (its
# start-to-window time is printed); a second start hands over to the first and ends; keyboard
# sign-in against the reference account service on this (Linux) side; screenshots of the sign-in
# and home screens in the light and the dark theme go to OUT_FOLDER; the uninstaller removes
# everything, a logon task of the program included. Qt Quick draws with its software renderer (QT_QUICK_BACKEND=software): Direct3D 11
# through wine on Xvfb leaves the window white.
# Every wait is bounded; the script stops by itself and cleans up what it started.
# In the dark run "启动服务" starts the stand-in core as xray.exe from the data folder: datagrams
# go through the bridge, the core and a relay on this side and back; closing the window ends the
# core and puts the user's proxy back.
# Usage: wine-app-test.sh INSTALLER ACCOUNT_SERVICE STANDIN_CORE OUT_FOLDER
set -euo pipefail

installer=$(realpath "$1")
service=$(realpath "$2")
standin=$(realpath "$3")
out=$(realpath -m "$4")
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
scratch=$(mktemp -d)
pids=()
cleanup() {
    cp "$scratch"/*.log "$out"/ 2>/dev/null || true
    WINEPREFIX=$scratch/prefix timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "wine-app-test: FAILED: $*" >&2; exit 1; }

# Polls `$@` every 0.2 s for up to $1 seconds.
wait_for() {
    local limit=$1; shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# A display of our own, 1280x900.
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
display=""
read -r -t 20 display <&5 || fail "Xvfb did not start"
export DISPLAY=":$display"
# A window manager gives the window the keyboard focus, as on a desktop.
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)

# A fresh wine prefix (no Mono or Gecko prompts).
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
timeout 180 "$repo/scripts/wine-run.sh" cmd /c exit 0 || fail "wine prefix could not be made"
drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Vantrel Connect"
menu_entry="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel Connect.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VantrelConnect'

echo "wine-app-test: silent install"
timeout 180 "$wine" "$installer" /S || fail "the installer failed"
[ -f "$folder/Vantrel.exe" ] && [ -f "$folder/qt.conf" ] && [ -f "$folder/plugins/platforms/qwindows.dll" ] \
    || fail "nothing installed in Program Files"
[ -f "$folder/plugins/networkinformation/qnetworklistmanager.dll" ] \
    || fail "no network-information backend installed"
# Qt's catalogues of its own texts (the save dialog's), as the build host has them.
for catalogue in qtbase_zh_CN.qm qtbase_en.qm; do
    cmp -s "$folder/translations/$catalogue" "/usr/share/qt6/translations/$catalogue" \
        || fail "translations/$catalogue is not Qt's catalogue"
done
[ -f "$menu_entry" ] || fail "no Start-menu entry"
timeout 60 "$wine" reg query "$uninstall_key" /v DisplayVersion >"$scratch/version.txt" 2>&1 \
    || fail "no uninstall entry"
grep -q "$(sed -n 's/^project(VantrelConnect$//;/^ *VERSION /s/^ *VERSION //p' "$repo/CMakeLists.txt")" \
    "$scratch/version.txt" || fail "the uninstall entry does not carry the version"
echo "wine-app-test: installed $(du -sh "$folder" | cut -f1)"

# The far end of the tunnel on this side: the demo relay, on a free port, which the demo
# accounts' configuration names.
relay_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$repo/scripts/demo_relay.py" 127.0.0.1 "$relay_port" >"$scratch/relay.log" 2>&1 &
pids+=($!)
python3 - "$repo/tools/vantrel-account-service/demo-accounts.json" "$relay_port" \
    >"$scratch/accounts.json" <<'PYTHON'
import json, sys
accounts = json.load(open(sys.argv[1]))
accounts["config"]["wireguard"]["relay_address"] = "127.0.0.1"
accounts["config"]["wireguard"]["relay_port"] = int(sys.argv[2])
json.dump(accounts, sys.stdout)
PYTHON

# The reference account service with the demo accounts.
"$service" --listen 127.0.0.1:0 --accounts "$scratch/accounts.json" \
    >"$scratch/service.log" 2>&1 &
pids+=($!)
listening() { grep -q '^listening on ' "$scratch/service.log"; }
wait_for 20 listening || fail "the account service did not start"
service_url=$(sed -n 's/^listening on //p' "$scratch/service.log" | head -n1)
# The service logs each request with its status.
signed_in() { [ "$(grep -c ' POST /api/login 200' "$scratch/service.log")" -ge "$1" ]; }

# Wine does not hand QT_* variables of this side to Windows programs: the user's environment in
# the registry does.
# The program's log goes to its output, which is the log file here, not to debug strings.
for setting in QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
    "VANTREL_ACCOUNT_SERVICE_URL=$service_url"; do
    timeout 60 "$wine" reg add 'HKCU\Environment' /v "${setting%%=*}" /t REG_SZ \
        /d "${setting#*=}" /f >/dev/null
done
window_ids() { xdotool search --onlyvisible --name '^Vantrel Connect$' 2>/dev/null || true; }
window_shown() { [ -n "$(window_ids)" ]; }
# The lock of the single-instance check holds a wine process id, which a fresh wineserver hands
# out again: a lock left by a killed run would look held by the next one.
lock_file="$drive/users/$(id -un)/Temp/vantrel-connect.lock"
pipe_name_file="$drive/users/$(id -un)/Temp/vantrel-connect.pipe-name"

shot() { import -window root "$out/$1.png"; echo "wine-app-test: screenshot $out/$1.png"; }

# The stand-in core as the user's xray.exe in the data folder, with the runtime it needs.
data_folder="$drive/users/$(id -un)/AppData/Local/Vantrel"
mkdir -p "$data_folder"
cp "$standin" "$data_folder/xray.exe"
cp "$folder"/lib{stdc++-6,gcc_s_seh-1,winpthread-1}.dll "$data_folder"/
# The user's own proxy, which the tunnel replaces by direct access while it runs.
internet_settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
timeout 60 "$wine" reg add "$internet_settings" /v ProxyServer /t REG_SZ /d proxy.example:3128 /f >/dev/null
timeout 60 "$wine" reg add "$internet_settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
proxy_enabled() {
    timeout 60 "$wine" reg query "$internet_settings" /v ProxyEnable 2>/dev/null | tr -d '\r' \
        | awk '$1 == "ProxyEnable" { print $3 }'
}
connected() { grep -q ' POST /api/session/register 200' "$scratch/service.log"; }
core_running() { pgrep -f 'xray\.exe' >/dev/null; }
core_gone() { ! core_running; }
app_ended() { ! kill -0 "$1" 2>/dev/null; }
# Datagrams sent to the bridge come back from the relay through the core.
echoed() {
    python3 - "$1" <<'PYTHON'
import socket, sys
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.settimeout(2)
for attempt in range(5):
    udp.sendto(b"through the tunnel", ("127.0.0.1", int(sys.argv[1])))
    try:
        if udp.recv(2048) == b"through the tunnel":
            sys.exit(0)
    except socket.timeout:
        pass
sys.exit(1)
PYTHON
}

# "启动服务" with the keyboard (it has the focus after the sign-in): the relay sees datagrams
# through the bridge and the core; closing the window ends the program, the core with it (the
# job object), and the user's proxy is back.
run_tunnel() {
    local app=$1
    [ "$(proxy_enabled)" = 0x1 ] || fail "the user's proxy was not set up"
    xdotool key space
    wait_for 60 connected || fail "the tunnel did not come up"
    wait_for 10 core_running || fail "no xray.exe runs"
    sleep 3
    shot "wine-connected-dark"
    local bridge
    bridge=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["outbounds"][0]["settings"]["peers"][0]["endpoint"].rsplit(":", 1)[1])' \
        "$data_folder/config.json") || fail "no configuration in the data folder"
    echoed "$bridge" || fail "no datagram came back through the bridge"
    echo "wine-app-test: datagrams through the bridge, the core and the relay"
    [ "$(proxy_enabled)" = 0x0 ] || fail "the proxy was not direct while connected"
    # The window manager's close, as the title bar's button does.
    xdotool windowactivate --sync "$(window_ids | head -n1)" 2>/dev/null || true
    xdotool key alt+F4
    wait_for 60 app_ended "$app" || fail "closing the window did not end the program"
    wait_for 10 core_gone || fail "xray.exe outlived the program"
    [ "$(proxy_enabled)" = 0x1 ] || fail "the user's proxy was not put back"
    [ ! -e "$data_folder/config.json" ] || fail "the configuration with the key stayed"
    echo "wine-app-test: closing ended the core and put the user's proxy back"
}

signins=0
for theme in light dark; do
    dark=false; [ "$theme" = dark ] && dark=true
    # Each start as on a first use (no remembered account), in the given theme.
    timeout 60 "$wine" reg delete 'HKCU\Software\Vantrel\Vantrel Connect' /f >/dev/null 2>&1 || true
    timeout 60 "$wine" reg add 'HKCU\Software\Vantrel\Vantrel Connect' /v darkMode /t REG_SZ \
        /d "$dark" /f >/dev/null
    # The light run takes the system's language (wine's user language here is English); the
    # dark run the saved choice, Chinese.
    if [ "$theme" = dark ]; then
        timeout 60 "$wine" reg add 'HKCU\Software\Vantrel\Vantrel Connect' /v language \
            /t REG_SZ /d zh /f >/dev/null
        expected_language="interface language: Chinese, from the saved choice"
    else
        expected_language="interface language: English, from the system's languages en"
    fi
    start=$(date +%s%N)
    # The loader's trace shows which DLLs the program loads (the network-information backend
    # once it is signed in); what the program logs (its reachability) goes to the same file.
    WINEDEBUG=+loaddll "$wine" "$folder/Vantrel.exe" >>"$scratch/vantrel.log" 2>&1 &
    app=$!
    pids+=($app)
    wait_for 90 window_shown || fail "no window within 90 s"
    echo "wine-app-test: window after $(( ($(date +%s%N) - start) / 1000000 )) ms ($theme theme)"
    # Centred on the 1280x900 screen at the window's own size.
    eval "$(xdotool getwindowgeometry --shell "$(window_ids | head -n1)")"
    echo "wine-app-test: window ${WIDTH}x${HEIGHT} at ${X},${Y}"
    centre_x=$((X + WIDTH / 2)); centre_y=$((Y + HEIGHT / 2))
    [ $((centre_x - 640)) -le 8 ] && [ $((640 - centre_x)) -le 8 ] || fail "window not centred across"
    [ $((centre_y - 450)) -le 40 ] && [ $((450 - centre_y)) -le 40 ] || fail "window not centred down"
    sleep 3
    shot "wine-signin-$theme"
    if [ "$theme" = light ]; then
        # A second start brings the first window forward and ends by itself.
        timeout 60 "$wine" "$folder/Vantrel.exe" || fail "the second start did not hand over"
        [ "$(window_ids | wc -l)" -eq 1 ] || fail "a second window opened"
        # The channel's name is a random one kept in the user's own folder, not one another
        # user could work out and take first.
        grep -qxE 'vantrel-connect-[0-9a-f]{32}' "$pipe_name_file" \
            || fail "no random channel name kept in $pipe_name_file"
    fi
    # The account field has the keyboard; Return moves on to the password; Tab then passes the
    # show-password button and the remember box to the sign-in button, which Return presses.
    xdotool windowactivate --sync "$(window_ids | head -n1)" 2>/dev/null || true
    xdotool type --delay 40 demo
    xdotool key Return
    xdotool type --delay 40 demo-password-change-me
    xdotool key --delay 200 Tab Tab Tab Return
    signins=$((signins + 1))
    wait_for 30 signed_in "$signins" || fail "the sign-in did not reach the account service"
    # The home screen's first values arrive just after the sign-in.
    sleep 5
    grep -q 'qnetworklistmanager.dll' "$scratch/vantrel.log" \
        || fail "the network-information backend was not loaded"
    echo "wine-app-test: the network-information backend is loaded"
    grep -q 'vantrel.network: network reachability: online' "$scratch/vantrel.log" \
        || fail "the program does not read the network as online: $(grep -a 'vantrel.network' "$scratch/vantrel.log" | tail -n 2)"
    echo "wine-app-test: the program reads the network as online"
    language=$(grep -a 'vantrel.language' "$scratch/vantrel.log" | tail -n 1)
    [[ "$language" == *"$expected_language"* ]] \
        || fail "the $theme run's language is not as expected: $language"
    echo "wine-app-test: $language"
    shot "wine-home-$theme"
    if [ "$theme" = dark ]; then run_tunnel "$app"; fi
    timeout 30 /usr/lib/wine/wineserver -k || true
    wait "$app" 2>/dev/null || true
    rm -f "$lock_file"
done

# Logon tasks as "开机自动启动" leaves them (the program registers one per user through the Task
# Scheduler, named after the user's SID; its tray menu is out of reach here), and one by the name
# earlier versions gave every user's task: the uninstaller removes them all.
task_names=("Vantrel Connect S-1-5-21-0-0-0-1000" "Vantrel Connect S-1-5-21-7-7-7-1001" "Vantrel Connect")
printf '%s\n' '<?xml version="1.0" encoding="UTF-16"?>' \
    '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">' \
    '<Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>' \
    '<Actions><Exec><Command>C:\Program Files\Vantrel Connect\Vantrel.exe</Command></Exec></Actions>' \
    '</Task>' | iconv -f UTF-8 -t UTF-16 >"$drive/task.xml"
for name in "${task_names[@]}"; do
    timeout 60 "$wine" schtasks /Create /TN "$name" /XML 'C:\task.xml' /F >/dev/null \
        || fail "the logon task $name could not be registered"
    [ -e "$drive/windows/system32/tasks/$name" ] || fail "the logon task $name is not where wine keeps it"
done

echo "wine-app-test: silent uninstall"
timeout 120 "$wine" "$folder/Uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself, so that it can remove its own file.
folder_gone() { [ ! -e "$folder" ]; }
wait_for 120 folder_gone || fail "the uninstaller left $(find "$folder" | head -n3)"
[ ! -e "$menu_entry" ] || fail "the uninstaller left the Start-menu entry"
for name in "${task_names[@]}"; do
    [ ! -e "$drive/windows/system32/tasks/$name" ] || fail "the uninstaller left the logon task $name"
done
if timeout 60 "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the uninstaller left its uninstall entry"
fi
echo "wine-app-test: passed"
