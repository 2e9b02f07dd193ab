#!/usr/bin/python3
"""The real Vantrel program never claims protection that is not there and keeps what is the
user's: a core that ends, or a watchdog that is killed, reaches the window at once and a new
core brings the tunnel back without the user; nothing of the core outlives a stop or a crash;
the private key and the user's proxy setting survive no crash.

Run one case: protection_test.py ProtectionTest.test_NAME (the ctest entries set the paths)."""
import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import USER_PROXY_MODE, ProductHarness, main_in_namespaces, wait_until  # noqa: E402
from product_test import ProductTest  # noqa: E402

# How soon the window must leave "已连接" once the tunnel is gone: well before any health check.
NOTICED_SECONDS = 5
# How soon a new core must carry the tunnel again: a redial with its pause and settling.
BACK_SECONDS = 20
COMING_BACK = "正在重新连接…"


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

    def assert_noticed_and_back(self):
        """The window leaves "已连接" at once, says the tunnel is coming back, and shows it
        back without the user; the stop stays within reach throughout."""
        self.window.wait_for(COMING_BACK, timeout=NOTICED_SECONDS)
        self.assertIsNone(self.window.find("已连接"))
        self.window.wait_for("停止服务")
        self.window.wait_for("已连接", timeout=BACK_SECONDS)
        self.window.wait_for("安全通道已恢复")

    def assert_nothing_left_soon(self):
        wait_until(lambda: not self.harness.leftover_pids(
            exclude=self.harness.infrastructure_pids() + [self.host.pid]), 5,
            "the core and everything it started to end")

    def test_a_core_that_ends_is_noticed_at_once_and_started_again(self):
        self.start(VANTREL_STANDIN_EXIT_ON_FILE="{scratch}/end-the-core")
        trigger = os.path.join(self.harness.scratch, "end-the-core")
        self.sign_in()
        self.connect()

        endings = (("killed", lambda: os.kill(self.harness.core_pids()[0], signal.SIGKILL)),
                   ("ends by itself", lambda: open(trigger, "w").close()))
        for how, end_core in endings:
            with self.subTest(core=how):
                (ended,) = self.harness.core_pids()
                end_core()
                wait_until(lambda: ended not in self.harness.core_pids(), 5,
                           "the core to be gone")
                if os.path.exists(trigger):
                    os.remove(trigger)  # the next core is left to run
                self.assert_noticed_and_back()
                wait_until(self.harness.core_pids, 10, "a new core to run")
                self.assertNotIn(ended, self.harness.core_pids())
                self.assertEqual(self.harness.proxy_mode(), "'none'",
                                 "direct access again while connected")
                # A loss this short is told nowhere but the window.
                self.assertEqual(self.harness.notifications(), [])
        self.close_and_wait_for_exit()
        self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)
        self.assert_nothing_left()

    def test_killing_the_watchdog_leaves_nothing_running(self):
        self.start()
        self.sign_in()
        self.connect()
        group = self.harness.core_group()
        (watchdog,) = self.harness.watchdog_pids()
        os.kill(watchdog, signal.SIGKILL)
        self.assert_noticed_and_back()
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
