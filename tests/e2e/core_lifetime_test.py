#!/usr/bin/python3
"""The Xray core never outlives the real Vantrel program, whatever the core is and however the
program ends: a core with a file capability (for which the kernel drops the parent-death
signal) run by an unprivileged user, and a core behind a wrapper script that starts the real
one as its child.

Run one case: core_lifetime_test.py CoreLifetimeTest.test_NAME (the ctest entries set the
paths). The capability cases need real root, to set the capability and to run the program as
another user; elsewhere they are skipped."""
import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import ProductHarness  # noqa: E402
from product_test import ProductTest  # noqa: E402

TEST_USER = 65534  # nobody: no capabilities, no files of its own
CAP_NET_ADMIN = 12
# However the program ends, nothing of the core's group may be running this much later.
GRACE_SECONDS = 3


class CoreLifetimeTest(unittest.TestCase):
    sign_in = ProductTest.sign_in
    connect = ProductTest.connect

    def start_connected(self, core):
        """Starts the product with this kind of core, signs in and connects; returns the
        process group the core leads."""
        unprivileged = core == "capable"
        if unprivileged and os.environ.get("VANTREL_E2E_REAL_ROOT") != "1":
            self.skipTest("a core with a file capability needs real root: setcap, and running "
                          "the program as an unprivileged user")
        self.harness = ProductHarness(core=core, user=TEST_USER if unprivileged else None)
        self.harness.start()
        self.addCleanup(self.harness.stop)
        self.host = self.harness.start_host()
        from window_driver import WindowDriver
        self.window = WindowDriver(self.host.pid)
        self.sign_in()
        self.connect()
        group = self.harness.core_group()
        self.assertIsNotNone(group, "the core leads a process group of its own")
        if unprivileged:
            self.assert_gained_capability(group)
        return group

    def assert_gained_capability(self, core):
        """The case in point: an unprivileged core that gained a capability at exec."""
        with open(f"/proc/{core}/status") as status:
            fields = dict(line.split(":", 1) for line in status if ":" in line)
        self.assertEqual(fields["Uid"].split()[0], str(TEST_USER))
        self.assertTrue(int(fields["CapPrm"], 16) & (1 << CAP_NET_ADMIN), fields["CapPrm"])

    def assert_nothing_left(self, group):
        deadline = time.monotonic() + GRACE_SECONDS
        while time.monotonic() < deadline:
            if not self.harness.group_members(group) and not self.harness.core_pids():
                return
            time.sleep(0.05)
        self.fail(f"{GRACE_SECONDS} s later still running: group {group} "
                  f"{self.harness.group_members(group)}, core {self.harness.core_pids()}")

    def test_capable_core_dies_with_a_killed_host(self):
        group = self.start_connected("capable")
        self.host.send_signal(signal.SIGKILL)
        self.assert_nothing_left(group)

    def test_capable_core_dies_with_a_terminated_host(self):
        group = self.start_connected("capable")
        self.host.send_signal(signal.SIGTERM)
        self.assert_nothing_left(group)

    def test_capable_core_dies_with_the_x_server(self):
        group = self.start_connected("capable")
        self.harness.kill_display()
        self.assert_nothing_left(group)

    def test_wrapper_core_stopped_in_order_leaves_nothing(self):
        group = self.start_connected("wrapper")
        self.assertGreater(len(self.harness.group_members(group)), 1, "script and core")
        self.window.press("停止服务")
        self.window.wait_for("未启动服务", timeout=30)
        self.assert_nothing_left(group)

    def test_wrapper_core_dies_with_a_killed_host(self):
        group = self.start_connected("wrapper")
        self.host.send_signal(signal.SIGKILL)
        self.assert_nothing_left(group)


if __name__ == "__main__":
    # Private network and mount namespaces, as for the other end-to-end tests. Real root
    # enters them without a user namespace, so that it can set a file capability that counts
    # and drop to an unprivileged user, which a user namespace with only root mapped cannot.
    if os.environ.get("VANTREL_E2E_NAMESPACE") != "1":
        os.environ["VANTREL_E2E_NAMESPACE"] = "1"
        real_root = os.geteuid() == 0
        os.environ["VANTREL_E2E_REAL_ROOT"] = "1" if real_root else "0"
        isolation = ["--net", "--mount"] + ([] if real_root else ["--map-root-user"])
        os.execvp("unshare", ["unshare", *isolation, sys.executable,
                              os.path.abspath(__file__), *sys.argv[1:]])
    unittest.main()
