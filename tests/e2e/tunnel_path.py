"""Traffic and health probes that pass only through the tunnel, as on a real machine: datagrams
go into the bridge, through the core and the relay, and come back; the health-check server
answers a request only once a datagram of its own has made that round trip, so a dead path
leaves the program's probe hanging, as a black-holed request does."""
import http.server
import itertools
import select
import socket
import threading
import time


class TunnelPath:
    """One UDP peer of the bridge (the bridge answers the last sender, so traffic and probes
    share it). The bridge's port is read again for every datagram: each redial has a new one."""

    def __init__(self, bridge_port):
        self._bridge_port = bridge_port  # a callable; raises while no tunnel runs
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", 0))
        self._socket.settimeout(0.2)
        self._numbers = itertools.count(1)
        self._echoed = threading.Condition()
        self._echoes = set()
        self.last_echo = None  # monotonic time of the last datagram back
        self._traffic = threading.Event()
        self._closed = threading.Event()
        self._threads = [threading.Thread(target=self._receive, daemon=True),
                         threading.Thread(target=self._send_traffic, daemon=True)]
        for thread in self._threads:
            thread.start()

    def close(self):
        self._closed.set()
        for thread in self._threads:
            thread.join()
        self._socket.close()

    def start_traffic(self):
        """A steady flow, as a call or a download would keep up: 20 datagrams a second."""
        self._traffic.set()

    def flowing(self, within=1.0):
        """Whether a datagram came back within the last `within` seconds."""
        last = self.last_echo
        return last is not None and time.monotonic() - last < within

    def round_trip(self, timeout):
        """Sends a datagram every half second until one comes back (True) or timeout ends."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            number = self._send(b"probe")
            if number is not None and self._wait_for_echo(number, 0.5):
                return True
            if number is None:
                self._closed.wait(0.5)  # no tunnel yet: look for its port again soon
        return False

    def _send(self, kind):
        number = next(self._numbers)
        try:
            self._socket.sendto(b"%s %d " % (kind, number) + b"x" * 200,
                                ("127.0.0.1", self._bridge_port()))
        except (OSError, ValueError, KeyError, IndexError):
            return None  # no tunnel right now: nothing was sent
        return number

    def _wait_for_echo(self, number, timeout):
        with self._echoed:
            return self._echoed.wait_for(lambda: number in self._echoes, timeout)

    def _receive(self):
        while not self._closed.is_set():
            try:
                data = self._socket.recv(2048)
            except (socket.timeout, OSError):
                continue
            fields = data.split(b" ", 2)
            with self._echoed:
                self.last_echo = time.monotonic()
                if len(fields) > 1 and fields[1].isdigit():
                    self._echoes.add(int(fields[1]))
                self._echoed.notify_all()

    def _send_traffic(self):
        while not self._closed.is_set():
            if self._traffic.wait(0.2):
                self._send(b"datagram")
                self._closed.wait(0.05)  # the pace of the flow; ends at once on close


class TunnelProbeServer(http.server.ThreadingHTTPServer):
    """The health check's sites: 204 once a datagram made the round trip through the tunnel;
    otherwise no answer at all, until the program gives up and closes the connection."""

    daemon_threads = True

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.server.reached_through_tunnel(self.connection):
                self.send_response(204)
                self.end_headers()
            else:
                self.close_connection = True

        do_HEAD = do_GET

        def log_message(self, *args):
            pass

    def __init__(self, path):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.path = path

    def reached_through_tunnel(self, connection):
        # A black hole holds a request for as long as the client waits (bounded here), and a
        # path that comes back meanwhile answers it, as a retransmitted request would get through.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.path.round_trip(0.5):
                return True
            if _closed_by_peer(connection):
                return False
        return False


def _closed_by_peer(connection):
    readable, _, _ = select.select([connection], [], [], 0)
    if not readable:
        return False
    try:
        return connection.recv(1, socket.MSG_PEEK) == b""
    except OSError:
        return True
