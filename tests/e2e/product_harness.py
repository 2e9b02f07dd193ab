"""Runs the whole product on a private desktop: an X server (Xvfb), a session bus without any
service activation, the accessibility bus, the reference account service, a framing relay,
a loopback server for the health, latency and location probes, a recording desktop notification
service, a data folder holding the stand-in core, and the Vantrel program itself.

Every process gets private home, preference, data and runtime folders and a recording
`gsettings` first on PATH, so that nothing reaches the developer's desktop, settings, keyring
or proxy. Every process started here, directly or through a bus, carries a marker in its
environment; stopping the harness ends each of them by its id."""
import ctypes
import http.server
import json
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

MARKER = "VANTREL_E2E_RUN"
PR_SET_CHILD_SUBREAPER = 36
# The proxy mode the run's user has chosen, as gsettings prints it: the program must give it
# back whenever it changed it.
USER_PROXY_MODE = "'manual'"

SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# The link to the relay's namespace (private to this run, so fixed values cannot collide).
LOCAL_LINK, LOCAL_ADDRESS = "vantrel-e2e0", "10.77.0.1"
RELAY_LINK, RELAY_ADDRESS, RELAY_PORT = "vantrel-e2e1", "10.77.0.2", 51821

LOGIN_KEYRING = """[keyring]
display-name=login
ctime=0
mtime=0
lock-on-idle=false
lock-after=false
"""


def wait_until(condition, timeout, what):
    """Polls until condition() gives a true value and returns it; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def process_alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return stat.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def _read_link(path):
    try:
        return os.readlink(path)
    except OSError:
        return ""


def _environment_has(pid, entry):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            return entry in environ.read().split(b"\0")
    except OSError:
        return False


def _cmdline(pid):
    """The process's arguments (readable for every process, unlike its executable's link)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return [arg.decode(errors="replace") for arg in cmdline.read().split(b"\0")[:-1]]
    except OSError:
        return []


def _group_of(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return int(stat.read().rsplit(b")", 1)[1].split()[2])
    except (OSError, IndexError, ValueError):
        return None


def _reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _namespace(pid, kind):
    return _read_link(f"/proc/{pid}/ns/{kind}")


def _accepts(host, port):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


def _lines(path):
    try:
        with open(path, errors="replace") as text:
            return text.read().splitlines()
    except FileNotFoundError:
        return []


def _read_fd_line(fd, timeout):
    """One line written to a pipe by a child (its display number, address or id)."""
    data = b""
    deadline = time.monotonic() + timeout
    os.set_blocking(fd, False)
    while not data.endswith(b"\n"):
        if time.monotonic() > deadline:
            raise TimeoutError("a helper did not report in time")
        try:
            chunk = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


class _ProbeServer(http.server.ThreadingHTTPServer):
    """Answers every request with 204: the tunnel health check passes, the latency probe gets
    a figure, and the location lookup finds nothing to show."""

    daemon_threads = True

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(204)
            self.end_headers()

        do_HEAD = do_GET

        def log_message(self, *args):
            pass

    def __init__(self):
        super().__init__(("127.0.0.1", 0), self.Handler)


class ProductHarness:
    """Start with start(); stop() ends everything. Paths come from the environment that the
    ctest entry sets: VANTREL_E2E_HOST, VANTREL_E2E_ACCOUNT_SERVICE, VANTREL_E2E_STANDIN_CORE,
    VANTREL_E2E_ACCOUNTS, VANTREL_E2E_RELAY (the demo relay script),
    VANTREL_E2E_NOTIFICATION_RECORDER.

    core: "standin" (the stand-in core), "wrapper" (a script that starts the stand-in as its
    child, without exec) or "capable" (the stand-in with CAP_NET_ADMIN as a file capability).
    user: a uid that runs everything but the network set-up, with no capabilities of its own;
    needs real root (outside a user namespace), as "capable" does.

    screen: the X server's screen size, "WIDTHxHEIGHT". desktop: a window manager (openbox)
    and a tray (trayer) on it, for the cases that need what a user's desktop has.

    language: the system's interface languages (LANGUAGE), e.g. "en_US"; the texts as written
    (Chinese) without.

    through_tunnel: the health check's sites answer only through the tunnel, and `path`
    carries datagrams through it (see tunnel_path.py); otherwise they answer at once."""

    def __init__(self, core="standin", user=None, screen="1280x800", desktop=False,
                 through_tunnel=False, language=None):
        self.core_kind = core
        self.language = language  # the system's interface languages (LANGUAGE), or none
        self.through_tunnel = through_tunnel
        self.path = None
        self.relay_namespace = None  # the relay's network namespace, held by a bind mount
        self.user = user
        self.screen = screen
        self.desktop = desktop
        self.scratch = tempfile.mkdtemp(prefix="vantrel-e2e-")
        self.data_folder = os.path.join(self.scratch, "data", "Vantrel")
        self.core_path = os.path.join(self.data_folder, "xray")
        self.real_core_path = os.path.join(self.scratch, "real", "xray-real")
        self.proxy_log = os.path.join(self.scratch, "gsettings.log")
        self.host = None
        self._processes = []  # (name, Popen) in start order
        self._extra_pids = []  # daemons that re-parented themselves
        self._servers = []
        self._infrastructure = []
        self.env = None

    # ----- set-up -----

    def start(self):
        # Daemons that fork into the background (and an orphaned core) come back to this
        # process, which reaps them as it stops, rather than to an init that may not.
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        try:
            self._prepare_folders()
            self._start_network()
            self._give_account_home()
            if self.user is not None:
                self._become_user()
            self._start_display()
            self._start_session_bus()
            if self.desktop:
                self._start_desktop()
            self._start_accessibility_bus()
            self._start_secret_service()
            self._start_notification_service()
            self._start_servers()
            self._start_account_service()
        except BaseException:
            self.stop()
            raise

    def _prepare_folders(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("VANTREL_", "QT_", "XDG_", "DBUS_", "AT_SPI"))}
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # The program's texts as written (Chinese) unless a run asks for another language.
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["LANG"] = "C.UTF-8"
        if self.language:
            env["LANGUAGE"] = self.language
        for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                             ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(self.scratch, folder)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[name] = path
        bin_folder = os.path.join(self.scratch, "bin")
        os.makedirs(bin_folder)
        # The user's proxy mode as GNOME keeps it: "get" prints it, "set" replaces it; every
        # call is logged.
        self.proxy_state = os.path.join(self.scratch, "gsettings-proxy-mode")
        with open(self.proxy_state, "w") as state:
            state.write(USER_PROXY_MODE + "\n")
        gsettings = os.path.join(bin_folder, "gsettings")
        with open(gsettings, "w") as script:
            script.write("#!/bin/sh\n"
                         f"echo \"$@\" >> '{self.proxy_log}'\n"
                         "case \"$1 $2 $3\" in\n"
                         f"  'get org.gnome.system.proxy mode') cat '{self.proxy_state}' ;;\n"
                         "  'set org.gnome.system.proxy mode') case \"$4\" in\n"
                         "      \"'\"*) echo \"$4\" ;; *) echo \"'$4'\" ;; esac"
                         f" > '{self.proxy_state}' ;;\n"
                         "  *) exit 1 ;;\n"
                         "esac\n")
        os.chmod(gsettings, 0o755)
        env["PATH"] = bin_folder + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env[MARKER] = self.scratch

        os.makedirs(self.data_folder)
        if self.core_kind == "wrapper":
            os.makedirs(os.path.dirname(self.real_core_path))
            shutil.copyfile(os.environ["VANTREL_E2E_STANDIN_CORE"], self.real_core_path)
            os.chmod(self.real_core_path, 0o700)
            with open(self.core_path, "w") as script:
                script.write(f"#!/bin/sh\n'{self.real_core_path}' \"$@\"\n")
        else:
            shutil.copyfile(os.environ["VANTREL_E2E_STANDIN_CORE"], self.core_path)
        os.chmod(self.core_path, 0o700)
        env["VANTREL_DATA_FOLDER"] = self.data_folder
        self.env = env

    def _give_account_home(self):
        """The program keeps its one-instance lock under the account's home from the password
        database, whatever HOME says: in this run's mount namespace that home is the run's own,
        so runs side by side never meet and the machine's real home is never touched."""
        account_home = pwd.getpwuid(self.user if self.user is not None else os.geteuid()).pw_dir
        if os.path.isdir(account_home):
            subprocess.run(["mount", "--bind", self.env["HOME"], account_home], check=True)

    def _become_user(self):
        """Hands the run's files to the user, gives the core its capability (a change of owner
        would clear it) and drops this process's privileges for good: everything started from
        now on runs as that user, without capabilities."""
        uid = self.user
        for folder, folders, files in os.walk(self.scratch):
            for name in [folder] + [os.path.join(folder, n) for n in folders + files]:
                os.lchown(name, uid, uid)
        if self.core_kind == "capable":
            subprocess.run(["setcap", "cap_net_admin+ep", self.core_path], check=True)
        # The X server makes its socket there, but only root may create the folder.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        os.setgroups([])
        os.setresgid(uid, uid, uid)
        os.setresuid(uid, uid, uid)

    def _spawn(self, name, argv, **options):
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **options)
        self._processes.append((name, process))
        return process

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             f"{self.screen}x24", "-nolisten", "tcp"],
                    pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = _read_fd_line(read_end, 20)
        os.close(read_end)
        self.env["DISPLAY"] = ":" + display

    def _start_session_bus(self):
        folder = os.path.join(self.scratch, "bus")
        os.makedirs(folder)
        config = os.path.join(self.scratch, "session-bus.conf")
        with open(config, "w") as out:
            out.write(SESSION_BUS_CONFIG.format(folder=folder))
        address_read, address_write = os.pipe()
        pid_read, pid_write = os.pipe()
        # --fork: the daemon re-parents itself; it reports its id.
        subprocess.run(["dbus-daemon", f"--config-file={config}", "--fork",
                        f"--print-address={address_write}", f"--print-pid={pid_write}"],
                       env=self.env, pass_fds=(address_write, pid_write), check=True,
                       start_new_session=True)
        os.close(address_write)
        os.close(pid_write)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_fd_line(address_read, 10)
        self._extra_pids.append(int(_read_fd_line(pid_read, 10)))
        os.close(address_read)
        os.close(pid_read)

    def _start_desktop(self):
        """A window manager, then a tray docked at the bottom right of the screen: the program
        looks for the tray as it starts."""
        self._spawn("openbox", ["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        # It answers for the desktops once it manages the screen.
        wait_until(lambda: self.xdotool("get_num_desktops", check=False), 20,
                   "the window manager")
        self._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                               "--widthtype", "request", "--height", "32", "--iconspacing",
                               "4", "--SetDockType", "true", "--transparent", "false"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.xdotool("search", "--classname", "trayer", check=False), 20,
                   "the tray")

    def xdotool(self, *arguments, check=True):
        """Runs xdotool on this run's display; its output without the last line break, or
        an empty text when it failed and check is false."""
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True)
        if result.returncode != 0:
            if check:
                raise RuntimeError(f"xdotool {' '.join(arguments)}: {result.stderr.strip()}")
            return ""
        return result.stdout.strip() or "ok"

    def _start_accessibility_bus(self):
        self._spawn("at-spi-bus-launcher",
                    ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stderr=subprocess.DEVNULL)
        # The launcher owns org.a11y.Bus once the accessibility bus is up.
        wait_until(lambda: self._bus_has_owner("org.a11y.Bus"), 20, "the accessibility bus")
        # The registry starts on first use; started now, it knows every program from its start.
        # Now and then a freshly started one ends at once: start it until it stays.
        wait_until(self._start_registry, 60, "the accessibility registry")
        # This process talks to the private buses too (pyatspi reads these on first use).
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[name] = self.env[name]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def _start_secret_service(self):
        """A private Secret Service with an unlocked, empty "login" collection (without one
        the daemon would prompt): the sign-in stores or clears the remembered password."""
        keyrings = os.path.join(self.env["XDG_DATA_HOME"], "keyrings")
        os.makedirs(keyrings, mode=0o700)
        for name, text in (("default", "login"),
                           ("login.keyring", LOGIN_KEYRING)):
            path = os.path.join(keyrings, name)
            with open(path, "w") as out:
                out.write(text)
            os.chmod(path, 0o600)
        # It forks into the background and owns org.freedesktop.secrets once it is ready.
        subprocess.run(["gnome-keyring-daemon", "--start", "--components=secrets"],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, start_new_session=True)
        wait_until(lambda: self._bus_has_owner("org.freedesktop.secrets"), 20,
                   "the secret service")

    def _start_notification_service(self):
        """Records every notification the program asks the desktop to show."""
        self.notification_log = os.path.join(self.scratch, "notifications.log")
        with open(self.notification_log, "w") as log:
            self._spawn("notification service",
                        [os.environ["VANTREL_E2E_NOTIFICATION_RECORDER"]],
                        stdin=subprocess.PIPE, stdout=log, stderr=subprocess.DEVNULL)
        wait_until(lambda: _lines(self.notification_log)[:1] == ["ready"], 20,
                   "the notification service")

    def _start_registry(self):
        address = self._accessibility_bus_address()
        if not address:
            return False
        subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                        "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.StartServiceByName",
                        "string:org.a11y.atspi.Registry", "uint32:0"],
                       env=self.env, capture_output=True)
        time.sleep(0.2)  # a pause between attempts, not a deadline
        return bool(self._accessibility_daemons())

    def _bus_has_owner(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env, capture_output=True, text=True)
        return "boolean true" in result.stdout

    def _start_network(self):
        """The relay stands for a remote server: it runs in a network namespace of its own,
        reached over a veth link, so that the tunnel's traffic crosses a counted interface as
        it does on a real machine. This process runs in a private namespace too, where
        loopback starts down; outside one it would change the machine's network: refuse."""
        for kind in ("net", "mnt"):
            if _namespace(os.getpid(), kind) == _namespace(os.getppid(), kind):
                raise RuntimeError("run this in network and mount namespaces of its own "
                                   "(product_test.py enters them itself)")
        # The engine counts traffic from /sys/class/net, which shows the namespace of
        # whoever mounted it.
        subprocess.run(["mount", "-t", "sysfs", "sysfs", "/sys"], check=True)
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        with open(os.path.join(self.scratch, "relay.log"), "w") as relay_log:
            relay = self._spawn("relay", [
                "unshare", "--net", "sh", "-c",
                f"until ip link show {RELAY_LINK} >/dev/null 2>&1; do sleep 0.05; done; "
                f"ip addr add {RELAY_ADDRESS}/30 dev {RELAY_LINK} && "
                f"ip link set {RELAY_LINK} up && "
                f"exec {self._as_user()}{sys.executable} {os.environ['VANTREL_E2E_RELAY']} "
                f"{RELAY_ADDRESS} {RELAY_PORT}"], stdout=relay_log, stderr=subprocess.STDOUT)
        # Until it has its own namespace, its end of the link would land in this one.
        wait_until(lambda: _namespace(relay.pid, "net") not in ("", _namespace(os.getpid(), "net")),
                   10, "the relay's namespace")
        # Held by a mount of its own, so that the relay can be restarted in it. Not for a run
        # that becomes another user: that user could neither enter nor unmount it.
        if self.user is None:
            self.relay_namespace = os.path.join(self.scratch, "relay-netns")
            open(self.relay_namespace, "w").close()
            subprocess.run(["mount", "--bind", f"/proc/{relay.pid}/ns/net",
                            self.relay_namespace], check=True)
        subprocess.run(["ip", "link", "add", LOCAL_LINK, "type", "veth", "peer", "name",
                        RELAY_LINK, "netns", str(relay.pid)], check=True)
        subprocess.run(["ip", "addr", "add", f"{LOCAL_ADDRESS}/30", "dev", LOCAL_LINK],
                       check=True)
        subprocess.run(["ip", "link", "set", LOCAL_LINK, "up"], check=True)
        wait_until(lambda: _accepts(RELAY_ADDRESS, RELAY_PORT), 20, "the relay")

    def _as_user(self):
        """A command prefix that runs what follows as the run's user (so that it can be
        stopped once this process is that user too), or nothing."""
        if self.user is None:
            return ""
        return f"setpriv --reuid={self.user} --regid={self.user} --clear-groups -- "

    def _start_servers(self):
        self.probe = self._serve(_ProbeServer())
        health = self.probe
        if self.through_tunnel:
            from tunnel_path import TunnelPath, TunnelProbeServer
            self.path = TunnelPath(self.bridge_port)
            health = self._serve(TunnelProbeServer(self.path))
        for name, server in (("VANTREL_HEALTH_CHECK_URL_PRIMARY", health),
                             ("VANTREL_HEALTH_CHECK_URL_SECONDARY", health),
                             ("VANTREL_LATENCY_URL", self.probe),
                             ("VANTREL_GEOLOCATION_URL", self.probe)):
            self.env[name] = f"http://127.0.0.1:{server.server_address[1]}/"

    def _serve(self, server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self._servers.append(server)
        return server

    def _start_account_service(self):
        # The demo accounts, with the relay address pointing at this run's relay.
        with open(os.environ["VANTREL_E2E_ACCOUNTS"]) as source:
            accounts = json.load(source)
        accounts["config"]["wireguard"]["relay_address"] = RELAY_ADDRESS
        accounts["config"]["wireguard"]["relay_port"] = RELAY_PORT
        accounts_path = os.path.join(self.scratch, "accounts.json")
        with open(accounts_path, "w") as out:
            json.dump(accounts, out)
        # The operator's token for the admin endpoints, readable by its owner only.
        self.admin_token = secrets.token_hex(32)
        token_path = os.path.join(self.scratch, "admin-token")
        with open(os.open(token_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
            out.write(self.admin_token + "\n")
        self._account_service_files = accounts_path, token_path
        self.env["VANTREL_ACCOUNT_SERVICE_URL"] = self._launch_account_service("127.0.0.1:0")

    def _launch_account_service(self, address):
        """Starts the service on address; returns its URL once it listens."""
        accounts_path, token_path = self._account_service_files
        service_log = os.path.join(self.scratch, "account-service.log")
        earlier = len(_lines(service_log))
        with open(service_log, "a") as log:
            self._spawn("account service",
                        [os.environ["VANTREL_E2E_ACCOUNT_SERVICE"], "--listen", address,
                         "--accounts", accounts_path, "--admin-token-file", token_path],
                        stdout=log, stderr=subprocess.STDOUT)
        line = wait_until(lambda: next((l for l in _lines(service_log)[earlier:]
                                        if l.startswith("listening on ")), None),
                          20, "the account service")
        return line[len("listening on "):]

    # ----- faults -----

    def set_relay_link(self, up):
        """The server's side of the link goes down (nothing passes, nothing is refused: the
        packets are lost, as on a dead path) or comes back."""
        subprocess.run(["nsenter", f"--net={self.relay_namespace}", "ip", "link", "set",
                        RELAY_LINK, "up" if up else "down"], check=True)

    def stop_relay(self):
        relay = self._named("relay")
        relay.kill()
        relay.wait()

    def start_relay(self):
        """A new relay in the old one's namespace, on the same address."""
        with open(os.path.join(self.scratch, "relay.log"), "a") as relay_log:
            self._spawn("relay", ["nsenter", f"--net={self.relay_namespace}", "--",
                                  *self._as_user().split(), sys.executable,
                                  os.environ["VANTREL_E2E_RELAY"], RELAY_ADDRESS,
                                  str(RELAY_PORT)],
                        stdout=relay_log, stderr=subprocess.STDOUT)
        wait_until(lambda: _accepts(RELAY_ADDRESS, RELAY_PORT), 20, "the relay again")

    def stop_account_service(self):
        service = self._named("account service")
        service.terminate()
        service.wait(timeout=10)

    def start_account_service(self):
        """The service again on the same address, knowing nothing of earlier sign-ins."""
        self._launch_account_service(self.env["VANTREL_ACCOUNT_SERVICE_URL"].split("//", 1)[1])

    def _named(self, name):
        """The latest running process started under that name."""
        return next(process for started, process in reversed(self._processes)
                    if started == name and process.poll() is None)

    def start_host(self, unset=(), **environment):
        """Starts Vantrel with the accessibility bridge on and any further environment
        (QT_SCALE_FACTOR=...), without the variables named in `unset`; returns its process."""
        self._infrastructure = self.leftover_pids()
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   **environment)
        for name in unset:
            env.pop(name, None)
        # Every start of the run writes to the one log, in turn.
        with open(os.path.join(self.scratch, "vantrel.log"), "a") as log:
            self.host = subprocess.Popen([os.environ["VANTREL_E2E_HOST"]], env=env,
                                         stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        self._processes.append(("Vantrel", self.host))
        return self.host

    # ----- observations -----

    def core_pids(self):
        """Running processes of the data folder's core: the program, or the script's shell and
        the program it started. Found by their arguments, which anyone may read (a core that
        gained a capability hides its executable's link from a user without it)."""
        def is_core(argv):
            return (argv[:1] in ([self.core_path], [self.real_core_path])
                    or argv[:2] == ["/bin/sh", self.core_path])
        return [pid for pid in _pids() if is_core(_cmdline(pid)) and process_alive(pid)]

    def core_group(self):
        """The process group that the running core leads, or None."""
        for pid in self.core_pids():
            if _group_of(pid) == pid:
                return pid
        return None

    def group_members(self, group):
        """Running processes of a process group."""
        return [pid for pid in _pids() if _group_of(pid) == group and process_alive(pid)]

    def kill_display(self):
        """The X server goes away, as when a session's display ends."""
        for name, process in self._processes:
            if name == "Xvfb":
                process.kill()
                process.wait()

    def proxy_mode(self):
        """GNOME's proxy mode as gsettings prints it, quotes included."""
        with open(self.proxy_state) as state:
            return state.read().strip()

    def set_proxy_mode(self, mode):
        with open(self.proxy_state, "w") as state:
            state.write(f"'{mode}'\n")

    def proxy_changes(self):
        """The values the program set GNOME's proxy mode to, in order."""
        try:
            with open(self.proxy_log) as log:
                return [line.split()[3] for line in log
                        if line.split()[:3] == ["set", "org.gnome.system.proxy", "mode"]]
        except FileNotFoundError:
            return []

    def watchdog_pids(self):
        """Running core watchdogs of this run's core (found by their arguments: they, like the
        core, are not given the run's environment)."""
        def runs_this_core(argv):
            return (argv[:1] and os.path.basename(argv[0]) == "vantrel-core-watchdog"
                    and self.core_path in argv)
        return [pid for pid in _pids() if runs_this_core(_cmdline(pid)) and process_alive(pid)]

    def notifications(self):
        """The notifications shown so far, oldest first, as the service recorded them."""
        with open(self.notification_log, encoding="utf-8") as log:
            return [json.loads(line) for line in log.read().splitlines()[1:]]

    def force_disconnect(self, username):
        """The administrator's switch: the account's sessions end at their next heartbeat."""
        request = urllib.request.Request(
            self.env["VANTREL_ACCOUNT_SERVICE_URL"] + "/admin/force-disconnect",
            data=json.dumps({"username": username}).encode(),
            headers={"Content-Type": "application/json",
                     "Authorization": "Bearer " + self.admin_token}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.load(response)["sessions"]

    def session_disconnects(self):
        """Device sessions the account service was told had ended."""
        return sum(1 for line in _lines(os.path.join(self.scratch, "account-service.log"))
                   if " POST /api/session/disconnect 200" in line)

    def config_path(self):
        return os.path.join(self.data_folder, "config.json")

    def bridge_port(self):
        """The bridge's UDP port, from the document the core was given."""
        with open(os.path.join(self.data_folder, "config.json")) as config:
            document = json.load(config)
        endpoint = document["outbounds"][0]["settings"]["peers"][0]["endpoint"]
        return int(endpoint.rsplit(":", 1)[1])

    def leftover_pids(self, exclude=()):
        """Processes of this run, at any depth, still running: those with the run's mark in
        their environment, and the core's watchdog, the core and whatever the core started,
        which are given only a small environment of their own and are found by their
        arguments (a fork of the core has the core's)."""
        entry = f"{MARKER}={self.scratch}".encode()
        marked = [pid for pid in _pids()
                  if pid != os.getpid() and process_alive(pid) and _environment_has(pid, entry)]
        found = marked + [pid for pid in self.watchdog_pids() + self.core_pids()
                          if pid not in marked]
        return [pid for pid in found if pid not in exclude]

    def infrastructure_pids(self):
        """The desktop's own processes: X server, buses, account service (all running before
        Vantrel started) and the accessibility registry (started on first use)."""
        return self._infrastructure + self._accessibility_daemons()

    def _accessibility_daemons(self):
        """The accessibility bus daemon and registry re-parent themselves; the buses name them."""
        pids = []
        address = self._accessibility_bus_address()
        if not address:
            return pids
        result = subprocess.run(
            ["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.a11y.atspi.Registry"],
            env=self.env, capture_output=True, text=True)
        if "uint32" in result.stdout:
            pids.append(int(result.stdout.split("uint32")[1].split()[0]))
        return pids

    def _accessibility_bus_address(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        if "string" not in result.stdout:
            return ""
        return result.stdout.split('string "', 1)[1].rsplit('"', 1)[0]

    # ----- tear-down -----

    def stop(self):
        # The registry answers only while its bus runs: ask before stopping anything.
        known = set(self._extra_pids)
        try:
            known.update(self._accessibility_daemons())
        except OSError:
            pass
        for name, process in reversed(self._processes):
            if process.poll() is None:
                self._end(process.pid)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for pid in known:
            self._end(pid)
        # Whatever a bus started on its own (the accessibility bus daemon) carries the marker.
        for pid in self.leftover_pids():
            self._end(pid)
        for server in self._servers:
            server.shutdown()
            server.server_close()
        if self.path is not None:
            self.path.close()
        if self.relay_namespace is not None:
            subprocess.run(["umount", self.relay_namespace], stderr=subprocess.DEVNULL)
        _reap_children()
        # ctest shows this only when the test fails.
        for name in ("vantrel.log", "account-service.log", "relay.log"):
            print(f"----- {name} (last lines) -----", file=sys.stderr)
            for line in _lines(os.path.join(self.scratch, name))[-40:]:
                print(line, file=sys.stderr)
        shutil.rmtree(self.scratch, ignore_errors=True)

    @staticmethod
    def _end(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 5
        while process_alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if process_alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def send_datagrams_until(port, stop_event, received):
    """Sends numbered datagrams to the bridge until stop_event is set; counts echoes."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer:
        peer.settimeout(0.05)
        number = 0
        while not stop_event.is_set():
            number += 1
            peer.sendto(b"datagram %d " % number + b"x" * 1000, ("127.0.0.1", port))
            try:
                while True:
                    peer.recv(2048)
                    received[0] += 1
            except (socket.timeout, BlockingIOError):
                pass
            except OSError:
                pass


def main_in_namespaces(script):
    """Runs a test script's unittest main in network and mount namespaces of its own (as their
    root user): the relay's link and the loopback services never meet the machine's network."""
    if os.environ.get("VANTREL_E2E_NAMESPACE") != "1":
        os.environ["VANTREL_E2E_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--net", "--mount", "--map-root-user", sys.executable,
                              os.path.abspath(script), *sys.argv[1:]])
    unittest.main(module="__main__")
