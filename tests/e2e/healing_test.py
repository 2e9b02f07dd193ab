#!/usr/bin/python3
"""Protection heals itself: the real program, with traffic flowing and health probes that
answer only through the tunnel, meets the faults of a laptop's day (a server that restarts, a
path that goes dead for a while, a core that dies, an account service that forgets everything,
a program frozen as in a suspend) and comes back without the user, never claiming a tunnel
that carries nothing, telling a long loss once and its return once.

Each case prints its time line to stderr.
Run one case: healing_test.py HealingTest.test_NAME (the ctest entries set the paths)."""
import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import ProductHarness, main_in_namespaces, wait_until  # noqa: E402
from product_test import ProductTest  # noqa: E402

CONNECTED, RECONNECTING = "已连接", "正在重新连接…"
# What the home page's status line may say; the first one showing is the state.
STATUSES = (CONNECTED, RECONNECTING, "正在连接…", "未启动服务", "服务已断开",
            "通道不可用，已断开", "账号已过期", "已被管理员强制断开")
LOSS_NOTICE, RETURN_NOTICE = "连接中断，正在重新连接", "安全通道已恢复"
# The longest the window may say "已连接" while nothing passes.
HONEST_SECONDS = 15
# How soon after its cause ends a fault must be healed.
HEALED_SECONDS = 15


class Timeline:
    """What the window says and whether datagrams come back, read every quarter second, with
    the faults marked; seconds count from a second before the first fault."""

    def __init__(self, test):
        self.test = test
        self.start = time.monotonic()
        self.entries = []
        self.status = None
        self.flowing = None
        self.silent_since = None  # when datagrams stopped coming back
        self.claimed_since = None  # when the window began to say "已连接"
        self.claimed_while_silent = 0.0  # longest "已连接" with nothing passing

    def now(self):
        return time.monotonic() - self.start

    def mark(self, what):
        self.entries.append((self.now(), what))

    def follow(self, seconds=None, until=None, timeout=None, window=True):
        """Reads until `seconds` have passed or `until()` holds (failing after `timeout`).
        window=False reads only the traffic: a frozen program cannot answer the bus."""
        end = time.monotonic() + (seconds if seconds is not None else timeout)
        while True:
            self._read(window)
            if until is not None and until():
                return
            if time.monotonic() > end:
                if until is not None:
                    raise TimeoutError(f"timed out after {timeout} s: {self.entries[-3:]}")
                return
            time.sleep(0.25)

    def _read(self, window):
        path = self.test.harness.path
        flowing = path.flowing(within=1.0)
        if flowing != self.flowing:
            self.flowing = flowing
            self.mark("datagrams come back" if flowing else "nothing comes back")
            self.silent_since = None if flowing else time.monotonic()
        if window:
            texts = set(self.test.window.texts())
            status = next((s for s in STATUSES if s in texts), None)
            if status != self.status:
                self.status = status
                self.claimed_since = time.monotonic() if status == CONNECTED else None
                self.mark(f"window: {status}")
        if self.claimed_since is not None and self.silent_since is not None:
            # Only the overlap counts: a window that says "已连接" a moment before the first
            # datagram is back has not claimed the silence before it.
            overlap_since = max(self.claimed_since, self.silent_since)
            self.claimed_while_silent = max(self.claimed_while_silent,
                                            time.monotonic() - overlap_since)
        shown = len(self.test.harness.notifications())
        while shown > sum(1 for _, what in self.entries if what.startswith("notification")):
            body = self.test.harness.notifications()[
                sum(1 for _, what in self.entries if what.startswith("notification"))]["body"]
            self.mark(f"notification: {body}")

    def when(self, what):
        """The first time an entry starting with `what` was marked, or None."""
        return next((t for t, entry in self.entries if entry.startswith(what)), None)

    def first_after(self, what, after):
        return next((t for t, entry in self.entries if entry.startswith(what) and t >= after),
                    None)

    def print(self):
        print(f"----- time line: {self.test.id()} -----", file=sys.stderr)
        for seconds, what in self.entries:
            print(f"{seconds:7.1f} s  {what}", file=sys.stderr)


class HealingTest(unittest.TestCase):
    sign_in = ProductTest.sign_in
    connect = ProductTest.connect
    restart_host = ProductTest.restart_host

    def setUp(self):
        self.harness = ProductHarness(through_tunnel=True)
        self.harness.start()
        self.addCleanup(self.harness.stop)
        self.restart_host()
        self.sign_in()
        self.connect()
        self.harness.path.start_traffic()
        wait_until(self.harness.path.flowing, 10, "datagrams through the tunnel")
        self.timeline = Timeline(self)
        self.addCleanup(self.timeline.print)
        self.timeline.follow(seconds=1)

    def notification_bodies(self):
        return [n["body"] for n in self.harness.notifications()]

    def wait_until_back(self, timeout):
        """Until the window says "已连接" and datagrams come back again."""
        self.timeline.follow(until=lambda: self.timeline.status == CONNECTED
                             and self.timeline.flowing, timeout=timeout)
        return self.timeline.now()

    def assert_honest(self):
        self.assertLessEqual(self.timeline.claimed_while_silent, HONEST_SECONDS,
                             "the window said 已连接 while nothing passed")

    def assert_told_once_or_not_at_all(self):
        """A loss is told once and its return once, or (a short one) not at all."""
        self.assertIn(self.notification_bodies(), ([], [LOSS_NOTICE, RETURN_NOTICE]))

    def test_a_relay_that_restarts(self):
        self.timeline.mark("relay killed")
        self.harness.stop_relay()
        self.timeline.follow(seconds=5)
        self.timeline.mark("relay started again")
        self.harness.start_relay()
        restarted = self.timeline.now()
        back = self.wait_until_back(timeout=HEALED_SECONDS + 10)
        self.assertLessEqual(back - restarted, HEALED_SECONDS)
        self.assert_honest()
        self.assertEqual(self.notification_bodies(), [])

    def link_down_for(self, seconds):
        self.timeline.mark("relay link down")
        fault = self.timeline.now()
        self.harness.set_relay_link(up=False)
        self.timeline.follow(seconds=seconds)
        self.timeline.mark("relay link up")
        self.harness.set_relay_link(up=True)
        restored = self.timeline.now()
        back = self.wait_until_back(timeout=HEALED_SECONDS + 30)
        noticed = self.timeline.when(f"window: {RECONNECTING}")
        self.assertIsNotNone(noticed, "the loss never reached the window")
        # Five seconds of silence, one probe step of five, and the reading of the window.
        self.assertLessEqual(noticed - fault, 10 + 3, "the dead path was noticed late")
        self.assertLessEqual(back - restored, HEALED_SECONDS)
        self.assert_honest()
        # A loss that was told is followed by its return's notice, a moment after the window.
        if LOSS_NOTICE in self.notification_bodies():
            self.timeline.follow(until=lambda: RETURN_NOTICE in self.notification_bodies(),
                                 timeout=10)
        return back

    def test_a_path_dead_for_20_seconds(self):
        self.link_down_for(20)
        self.assert_told_once_or_not_at_all()

    def test_a_path_dead_for_two_minutes(self):
        self.link_down_for(120)
        self.assertEqual(self.notification_bodies(), [LOSS_NOTICE, RETURN_NOTICE])
        # The loss was told while it lasted, the return once it was back.
        self.assertLess(self.timeline.when(f"notification: {LOSS_NOTICE}"), 120)

    def test_a_killed_core(self):
        (core,) = self.harness.core_pids()
        self.timeline.mark("core killed")
        killed = self.timeline.now()
        os.kill(core, signal.SIGKILL)
        back = self.wait_until_back(timeout=HEALED_SECONDS + 10)
        noticed = self.timeline.when(f"window: {RECONNECTING}")
        self.assertIsNotNone(noticed, "the loss never reached the window")
        self.assertLessEqual(noticed - killed, 5)
        self.assertLessEqual(back - killed, HEALED_SECONDS)
        self.assert_honest()
        self.assertEqual(self.notification_bodies(), [])

    def test_an_account_service_that_restarts(self):
        # Down long enough for a heartbeat to fail; back knowing no sign-in and no device.
        self.timeline.mark("account service stopped")
        self.harness.stop_account_service()
        self.timeline.follow(seconds=40)
        self.timeline.mark("account service started again")
        self.harness.start_account_service()
        restarted = self.timeline.now()
        # The tunnel never depended on it.
        self.assertEqual(self.timeline.when(f"window: {RECONNECTING}"), None)
        self.assertEqual(self.timeline.when("nothing comes back"), None)
        # The device is known again, so the administrator's switch reaches it.
        wait_until(lambda: self.harness.force_disconnect("demo") > 0,
                   HEALED_SECONDS + 5, "the device registered again")
        self.timeline.mark("device known again; forced disconnect")
        self.assertLessEqual(self.timeline.now() - restarted, HEALED_SECONDS + 5)
        self.timeline.follow(until=lambda: self.timeline.status == "已被管理员强制断开",
                             timeout=60)
        self.assertEqual(self.notification_bodies(), ["已被管理员强制断开"])

    def test_a_program_frozen_for_a_minute(self):
        self.timeline.mark("program stopped")
        self.host.send_signal(signal.SIGSTOP)
        self.timeline.follow(seconds=60, window=False)
        self.timeline.mark("program continued")
        self.host.send_signal(signal.SIGCONT)
        continued = self.timeline.now()
        back = self.wait_until_back(timeout=HEALED_SECONDS + 10)
        self.assertLessEqual(back - continued, HEALED_SECONDS)
        self.assert_told_once_or_not_at_all()


if __name__ == "__main__":
    main_in_namespaces(__file__)
