#!/usr/bin/python3
"""The real Vantrel program never claims protection that is not there and keeps what is the
user's: a core that ends, or a watchdog that is killed, reaches the window at once; nothing of
the core outlives a stop or a crash; the private key and the user's proxy setting survive no
crash.

Run one case: protection_test.py ProtectionTest.test_NAME (the ctest entries set the paths)."""
import itertools
import os
import re
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import USER_PROXY_MODE, ProductHarness, main_in_namespaces, wait_until  # noqa: E402
from product_test import ProductTest  # noqa: E402

# How soon the window must leave "已连接" once the tunnel is gone: well before any health check.
NOTICED_SECONDS = 5
LOST = "服务已断开"
# A row of the log page as the screen reader reads it: time, level, message.
ENTRY = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+ ")


class ProtectionTest(unittest.TestCase):
    sign_in = ProductTest.sign_in
    connect = ProductTest.connect
    close_and_wait_for_exit = ProductTest.close_and_wait_for_exit
    assert_nothing_left = ProductTest.assert_nothing_left
    restart_host = ProductTest.restart_host

    def start(self, **core_switches):
        """Starts the desktop and the program; the switches go to the stand-in core ("{scratch}"
        in a value is the run's scratch folder)."""
        self.harness = ProductHarness()
        self.harness.start()
        self.addCleanup(self.harness.stop)
        self.harness.env.update({name: value.format(scratch=self.harness.scratch)
                                 for name, value in core_switches.items()})
        self.restart_host()

    def assert_noticed_as_lost(self):
        self.window.wait_for(LOST, timeout=NOTICED_SECONDS)
        self.window.wait_for("启动服务")
        self.assertIsNone(self.window.find("已连接"))

    def assert_losses_reported(self, count):
        """One notification per loss, and this loss one warning entry in the log since its
        connect (the log lists the newest entry first)."""
        wait_until(lambda: len(self.harness.notifications()) >= count, 10, "the notifications")
        self.assertEqual([n["body"] for n in self.harness.notifications()], [LOST] * count)
        self.window.click(self.window.wait_for("日志"))
        self.window.wait_for(LOST)
        rows = [text for text in self.window.texts() if ENTRY.match(text)]
        since_connect = list(itertools.takewhile(lambda row: not row.endswith(" 安全通道已建立"),
                                                 rows))
        self.assertLess(len(since_connect), len(rows), rows)
        self.assertEqual([row for row in since_connect if row.endswith(" " + LOST)],
                         [row for row in since_connect if row.endswith(" 警告 " + LOST)], rows)
        self.assertEqual(sum(row.endswith(" 警告 " + LOST) for row in since_connect), 1, rows)
        self.window.click(self.window.wait_for("首页"))

    def assert_nothing_left_soon(self):
        wait_until(lambda: not self.harness.leftover_pids(
            exclude=self.harness.infrastructure_pids() + [self.host.pid]), 5,
            "the core and everything it started to end")

    def test_a_core_that_ends_is_noticed_at_once(self):
        self.start(VANTREL_STANDIN_EXIT_ON_FILE="{scratch}/end-the-core")
        trigger = os.path.join(self.harness.scratch, "end-the-core")
        self.sign_in()

        endings = (("killed", lambda: os.kill(self.harness.core_pids()[0], signal.SIGKILL)),
                   ("ends by itself", lambda: open(trigger, "w").close()))
        for index, (how, end_core) in enumerate(endings, start=1):
            with self.subTest(core=how):
                self.connect()
                end_core()
                self.assert_noticed_as_lost()
                wait_until(lambda: not self.harness.core_pids(), 5, "the core to be gone")
                self.assert_losses_reported(index)
                # The engine stopped the ended tunnel: the user's proxy is back.
                self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)
        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_killing_the_watchdog_leaves_nothing_running(self):
        self.start()
        self.sign_in()
        self.connect()
        group = self.harness.core_group()
        (watchdog,) = self.harness.watchdog_pids()
        os.kill(watchdog, signal.SIGKILL)
        self.assert_noticed_as_lost()
        wait_until(lambda: not self.harness.group_members(group), 5,
                   "the core's group to end")
        # Collected, not left a zombie until the program ends.
        wait_until(lambda: not os.path.exists(f"/proc/{watchdog}"), 5, "the watchdog reaped")
        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_no_child_of_the_core_survives(self):
        # The stand-in leaves a child in a session of its own, out of the group's reach.
        self.start(VANTREL_STANDIN_GRANDCHILD="session")
        self.sign_in()
        for ending in ("the user's stop", "a killed program"):
            with self.subTest(ending=ending):
                self.connect()
                if ending == "the user's stop":
                    self.window.press("停止服务")
                    self.window.wait_for("未启动服务", timeout=30)
                else:
                    self.host.send_signal(signal.SIGKILL)
                    self.host.wait(timeout=10)
                self.assert_nothing_left_soon()

    def test_the_private_key_does_not_outlive_a_crash(self):
        self.start()
        self.sign_in()
        self.connect()
        self.assertTrue(os.path.exists(self.harness.config_path()))
        self.host.send_signal(signal.SIGKILL)
        self.host.wait(timeout=10)
        wait_until(lambda: not os.path.exists(self.harness.config_path()), 5,
                   "the configuration with the key to be removed")
        # What a crash at a worse moment would leave is removed by the next start.
        with open(self.harness.config_path(), "w") as config:
            config.write('{"private_key": "left over"}')
        self.restart_host()
        wait_until(lambda: not os.path.exists(self.harness.config_path()), 10,
                   "the left-over configuration to be removed at start")
        self.sign_in()
        self.close_and_wait_for_exit()

    def test_the_users_proxy_setting_survives(self):
        self.start()
        # Signed in, never connected, closed: never touched.
        self.sign_in()
        self.close_and_wait_for_exit()
        self.assertEqual(self.harness.proxy_changes(), [])
        self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)

        # Direct while the tunnel runs, the user's own again once it stops or the program ends.
        self.restart_host()
        self.sign_in()
        for ending in ("the user's stop", "closing the window"):
            with self.subTest(ending=ending):
                self.connect()
                self.assertEqual(self.harness.proxy_mode(), "'none'")
                if ending == "the user's stop":
                    self.window.press("停止服务")
                    self.window.wait_for("未启动服务", timeout=30)
                else:
                    self.close_and_wait_for_exit()
                self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)

        # A crash leaves direct access; the next start puts the user's setting back.
        self.restart_host()
        self.sign_in()
        self.connect()
        self.host.send_signal(signal.SIGKILL)
        self.host.wait(timeout=10)
        self.assertEqual(self.harness.proxy_mode(), "'none'")
        self.restart_host()
        wait_until(lambda: self.harness.proxy_mode() == USER_PROXY_MODE, 10,
                   "the user's proxy setting back at the next start")
        self.sign_in()
        self.close_and_wait_for_exit()
        self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)


if __name__ == "__main__":
    main_in_namespaces(__file__)
