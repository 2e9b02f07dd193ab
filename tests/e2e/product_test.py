#!/usr/bin/python3
"""The whole product under Xvfb, driven from outside through the accessibility bus: the real
Vantrel program, the reference account service, the stand-in core and a framing relay.

Run one case: product_test.py ProductTest.test_NAME (the ctest entries set the paths)."""
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import (USER_PROXY_MODE, ProductHarness, main_in_namespaces,  # noqa: E402
                             send_datagrams_until, wait_until)

PASSWORD = "demo-password-change-me"
TITLE = "Vantrel Connect"


class ProductTest(unittest.TestCase):
    def setUp(self):
        self.harness = ProductHarness()
        self.harness.start()
        self.addCleanup(self.harness.stop)
        self.host = self.harness.start_host()
        # Imported once the private buses exist: pyatspi binds to them on first use.
        from window_driver import WindowDriver
        self.window = WindowDriver(self.host.pid)

    def sign_in(self):
        self.window.type_into("账号", "demo")
        self.window.type_into("密码", PASSWORD)
        self.window.press("登录")
        self.window.wait_for("启动服务", timeout=20)

    def connect(self):
        self.window.press("启动服务")
        self.window.wait_for("已连接", timeout=30)
        self.window.wait_for("安全通道已建立")
        self.window.wait_for("停止服务")
        wait_until(self.harness.core_pids, 10, "the core to run")
        self.assertEqual(self.harness.proxy_mode(), "'none'", "direct access while connected")

    def close_and_wait_for_exit(self):
        from window_driver import close_window
        close_window(self.harness.env["DISPLAY"], self.host.pid, TITLE)
        self.assertEqual(self.host.wait(timeout=40), 0)

    def assert_nothing_left(self):
        self.assertEqual(self.harness.core_pids(), [])
        leftovers = self.harness.leftover_pids(exclude=self.harness.infrastructure_pids())
        self.assertEqual(leftovers, [], "processes of the run still going")

    def test_whole_product(self):
        self.sign_in()
        self.connect()

        # Core lines reach the log page.
        self.window.click(self.window.wait_for("日志"))
        self.window.wait_for_text(lambda text: "Xray 1.8.24 started" in text, 15,
                                  "the core's start line on the log page")
        self.window.click(self.window.wait_for("首页"))

        # The figures move while datagrams flow through bridge, core and relay and back.
        stop, echoes = threading.Event(), [0]
        sender = threading.Thread(target=send_datagrams_until,
                                  args=(self.harness.bridge_port(), stop, echoes))
        sender.start()
        try:
            first = self.window.wait_for_text(lambda text: text.startswith("累计：下载"), 20,
                                              "the traffic totals")
            wait_until(lambda: echoes[0] > 0, 10, "echoed datagrams")
            self.window.wait_for_text(lambda text: text.endswith(" KB/s") and
                                      text != "0.0 KB/s", 20, "a transfer rate above zero")
            self.window.wait_for_text(
                lambda text: text.startswith("累计：下载") and text != first, 20,
                "the traffic totals to grow")
        finally:
            stop.set()
            sender.join()

        self.window.press("停止服务")
        self.window.wait_for("未启动服务", timeout=30)
        self.window.wait_for("启动服务")
        self.assertIn("0.0 KB/s", self.window.texts())  # the rates keep their form
        wait_until(lambda: not self.harness.core_pids(), 10, "the core to end")
        self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)

        # The core's own line about its end, after the user's stop, is no warning.
        self.window.click(self.window.wait_for("日志"))
        stopping = self.window.wait_for_text(
            lambda text: text.endswith("core: Xray 1.8.24 stopping"), 15,
            "the core's stop line on the log page")
        self.assertIn(" 信息 ", stopping)
        self.assertNotIn(" 警告 ", stopping)

        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_a_loss_the_user_did_not_ask_for_is_notified_once(self):
        self.sign_in()
        self.connect()
        # The user's own stop is no news to them.
        self.window.press("停止服务")
        self.window.wait_for("未启动服务", timeout=30)
        self.window.wait_for("启动服务")

        self.connect()
        # The session is registered once the connect is through; it ends at its next beat.
        wait_until(lambda: self.harness.force_disconnect("demo") > 0, 20,
                   "a registered session to mark")
        self.window.wait_for("已被管理员强制断开", timeout=60)
        shown = wait_until(self.harness.notifications, 10, "a notification")
        self.assertEqual([n["body"] for n in shown], ["已被管理员强制断开"])
        self.assertEqual(shown[0]["summary"], TITLE)

        self.close_and_wait_for_exit()
        self.assertEqual([n["body"] for n in self.harness.notifications()],
                         ["已被管理员强制断开"])
        self.assert_nothing_left()

    def test_keyboard_only_sign_in(self):
        import pyatspi
        from window_driver import TAB, RETURN, SPACE, activate_window
        activate_window(self.harness.env["DISPLAY"], self.host.pid, TITLE)
        account = self.window.wait_for_focus("账号", pyatspi.ROLE_TEXT)
        self.window.type_keys(account, "demo")
        self.window.press_key(TAB)
        password = self.window.wait_for_focus("密码", pyatspi.ROLE_PASSWORD_TEXT)
        self.window.type_keys(password, PASSWORD)

        # The eye button, pressed before its tooltip shows: name and tooltip follow the press.
        self.window.press_key(TAB)
        self.window.press_key(SPACE)
        self.window.wait_for_focus("隐藏密码", pyatspi.ROLE_PUSH_BUTTON)
        self.window.wait_for("隐藏密码", pyatspi.ROLE_TOOL_TIP)
        self.assertIsNone(self.window.find("显示密码", pyatspi.ROLE_TOOL_TIP))

        self.window.press_key(TAB)
        self.window.wait_for_focus("记住密码", pyatspi.ROLE_CHECK_BOX)
        self.window.press_key(TAB)
        self.window.wait_for_focus("登录", pyatspi.ROLE_PUSH_BUTTON)
        self.window.press_key(RETURN)
        self.window.wait_for_focus("启动服务", pyatspi.ROLE_PUSH_BUTTON, timeout=20)

        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_enter_from_the_password_field_signs_in_and_never_shows_it(self):
        """Account, Enter, password, Enter, Enter: signed in. The second Enter never lands on the
        eye button, so the password is never shown."""
        import pyatspi
        from window_driver import RETURN, activate_window
        activate_window(self.harness.env["DISPLAY"], self.host.pid, TITLE)
        account = self.window.wait_for_focus("账号", pyatspi.ROLE_TEXT)
        self.window.type_keys(account, "demo")
        self.window.press_key(RETURN)
        password = self.window.wait_for_focus("密码", pyatspi.ROLE_PASSWORD_TEXT)
        self.window.type_keys(password, PASSWORD)
        self.window.press_key(RETURN)
        self.window.wait_for_focus("登录", pyatspi.ROLE_PUSH_BUTTON)
        self.assertIsNotNone(self.window.find("显示密码", pyatspi.ROLE_PUSH_BUTTON))
        self.assertIsNotNone(self.window.find("密码", pyatspi.ROLE_PASSWORD_TEXT))
        self.window.press_key(RETURN)
        self.window.wait_for_focus("启动服务", pyatspi.ROLE_PUSH_BUTTON, timeout=20)

        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_screen_reader_reads_the_states_of_controls(self):
        import pyatspi
        enabled, selected = pyatspi.STATE_ENABLED, pyatspi.STATE_SELECTED

        def states(name, role):
            control = self.window.wait_for(name, role)
            return {state for state in (enabled, selected) if control.getState().contains(state)}

        def wait_for_states(name, role, wanted):
            wait_until(lambda: states(name, role) == wanted, 10,
                       f"{name!r} to read {sorted(map(str, wanted))}")

        self.sign_in()
        tab = pyatspi.ROLE_PAGE_TAB
        for name, wanted in (("首页", {enabled, selected}), ("日志", {enabled}),
                             ("安全", {enabled})):
            wait_for_states(name, tab, wanted)

        # The log holds the sign-in line: one page, something to clear; once cleared, nothing.
        self.window.click(self.window.wait_for("日志", tab))
        wait_for_states("日志", tab, {enabled, selected})
        wait_for_states("首页", tab, {enabled})
        button = pyatspi.ROLE_PUSH_BUTTON
        for name, wanted in (("上一页", set()), ("下一页", set()), ("1", {enabled, selected}),
                             ("清空日志", {enabled})):
            wait_for_states(name, button, wanted)
        self.window.press("清空日志")
        wait_for_states("清空日志", button, set())

    def export_as(self, typed_name):
        """Opens "导出日志"'s save dialog, types a name over the proposed one and presses Return,
        as a keyboard user would. Returns the name field."""
        import pyatspi
        from window_driver import RETURN
        if self.window.find("保存", pyatspi.ROLE_PUSH_BUTTON) is None:
            self.window.press("导出日志")
        field = self.window.wait_for("文件名：", pyatspi.ROLE_TEXT)
        self.window.click(field)
        wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10,
                   "the focus on the file name")
        field.queryEditableText().setTextContents("")
        self.window.type_keys(field, typed_name)
        self.window.press_key(RETURN)
        return field

    def test_log_export_saves_what_the_user_asks_and_harms_no_file(self):
        import pyatspi
        from window_driver import RETURN
        button, alert = pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_ALERT
        home = self.harness.env["HOME"]
        self.sign_in()
        self.window.click(self.window.wait_for("日志", pyatspi.ROLE_PAGE_TAB))

        # The dialog speaks Chinese and saves; a typed name lands in the folder it shows, with
        # the suffix added, readable by the user alone.
        self.window.press("导出日志")
        self.window.wait_for("保存", button)
        self.window.wait_for("取消", button)
        self.assertIsNone(self.window.find("Open", button))
        self.export_as("我的日志")
        path = os.path.join(home, "我的日志.txt")
        wait_until(lambda: os.path.exists(path), 10, "the typed file")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path, encoding="utf-8") as exported:
            self.assertIn("\t信息\t客户端已登录\n", exported.read())
        self.window.wait_for("日志已导出")

        # The same name again: a question first; "否" keeps the file and the dialog.
        with open(path, "w") as earlier:
            earlier.write("earlier")
        self.export_as("我的日志.txt")
        self.window.wait_for("导出日志", alert)
        self.assertTrue(any("已存在" in text and "替换" in text for text in self.window.texts()),
                        self.window.texts())
        self.window.press("否(N)")
        wait_until(lambda: self.window.find("导出日志", alert) is None, 10, "the question to go")
        self.window.wait_for("保存", button)
        with open(path) as kept:
            self.assertEqual(kept.read(), "earlier")
        # "是" replaces it.
        self.export_as("我的日志.txt")
        self.window.wait_for("导出日志", alert)
        self.window.press("是(Y)")
        wait_until(lambda: open(path).read() != "earlier", 10, "the file to be replaced")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)

        # Another user's link in the folder: refused, its target untouched; the reason stays.
        victim = os.path.join(home, "victim")
        os.symlink(victim, os.path.join(home, "link.txt"))
        self.export_as("link.txt")
        self.window.wait_for("导出日志失败：所选位置是一个符号链接，为安全起见不会写入", alert)
        self.assertFalse(os.path.lexists(victim))
        # The box has the keyboard: Return dismisses it.
        self.window.wait_for_focus("确定", button)
        self.window.press_key(RETURN)
        wait_until(lambda: self.window.find("导出日志失败") is None, 10, "the box to close")

        # A read-only folder (a read-only mount: root in this namespace ignores modes).
        folder = os.path.join(home, "只读")
        os.mkdir(folder)
        subprocess.run(["mount", "--bind", folder, folder], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
        # Before the harness clears its scratch folder: a mount point cannot be removed.
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        self.export_as("只读/日志.txt")
        failure = "导出日志失败：磁盘是只读的"
        self.window.wait_for(failure, alert)
        time.sleep(4)  # longer than a passing tooltip
        self.assertIsNotNone(self.window.find(failure, alert))
        self.window.press("确定")
        wait_until(lambda: self.window.find(failure, alert) is None, 10, "the box to close")
        self.assertEqual(os.listdir(folder), [])

        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_keyboard_only_from_sign_in_to_a_log_entry_and_back(self):
        import pyatspi
        from window_driver import TAB, RETURN, SPACE, ESCAPE, DOWN, UP, activate_window
        activate_window(self.harness.env["DISPLAY"], self.host.pid, TITLE)
        account = self.window.wait_for_focus("账号", pyatspi.ROLE_TEXT)
        self.window.type_keys(account, "demo")
        self.window.press_key(TAB)
        password = self.window.wait_for_focus("密码", pyatspi.ROLE_PASSWORD_TEXT)
        self.window.type_keys(password, PASSWORD)
        for _ in range(3):  # the eye button, "记住密码", "登录"
            self.window.press_key(TAB)
        self.window.wait_for_focus("登录", pyatspi.ROLE_PUSH_BUTTON)
        self.window.press_key(RETURN)
        self.window.wait_for_focus("启动服务", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
        # Decoration (an empty alert, an empty badge, the spinner) stays off the bus.
        self.assertEqual(self.window.unnamed(), [])

        # Tab to the log page's tab in the sidebar and open it.
        self.window.press_key(TAB)
        self.window.wait_for_focus("首页", pyatspi.ROLE_PAGE_TAB)
        self.window.press_key(TAB)
        self.window.wait_for_focus("日志", pyatspi.ROLE_PAGE_TAB)
        self.window.press_key(SPACE)
        self.window.wait_for("清空日志", pyatspi.ROLE_PUSH_BUTTON)
        self.window.wait_for_text(lambda text: text.endswith("客户端已登录"), 10, "the log")

        # Tab reaches the table: one stop, its first row.
        def row(predicate, what):
            return self.window.wait_for_focus_on(
                lambda a: a.getRole() == pyatspi.ROLE_TABLE_ROW and predicate(a.name), what)
        for _ in range(12):
            self.window.press_key(TAB)
            focused = self.window.focused()
            if focused is not None and focused.getRole() == pyatspi.ROLE_TABLE_ROW:
                break
        first = row(lambda name: name.endswith("客户端已登录"), "the newest row")
        first_name = first.name
        # The arrows stay inside the table.
        self.window.press_key(DOWN)
        self.window.press_key(UP)
        row(lambda name: name == first_name, "the row again")

        # Enter opens the detail box with the message; Escape closes it, the row has the focus.
        for key in (RETURN, SPACE):
            self.window.press_key(key)
            self.window.wait_for_focus_on(
                lambda a: a.name == "客户端已登录" and a.getRole() != pyatspi.ROLE_TABLE_ROW,
                "the detail's message")
            self.window.wait_for("关闭", pyatspi.ROLE_PUSH_BUTTON)
            self.window.wait_for("日志详情", pyatspi.ROLE_DIALOG)
            self.assertEqual(self.window.unnamed(), [])
            self.window.press_key(ESCAPE)
            wait_until(lambda: self.window.find("关闭", pyatspi.ROLE_PUSH_BUTTON) is None, 10,
                       "the detail box to close")
            row(lambda name: name == first_name, "the focus back on the row")

        # Tab leaves the table for the pagination bar.
        self.window.press_key(TAB)
        self.window.wait_for_focus("1", pyatspi.ROLE_PUSH_BUTTON)

        self.close_and_wait_for_exit()
        self.assert_nothing_left()

    def test_closing_the_window_while_connected_stops_the_core(self):
        self.sign_in()
        self.connect()
        sessions = self.harness.session_disconnects()
        self.close_and_wait_for_exit()
        # The engine stopped the tunnel itself (the user's proxy setting is back), and the
        # account service learned that the device session is over.
        self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)
        self.assertEqual(self.harness.session_disconnects(), sessions + 1)
        self.assert_nothing_left()

    def test_killing_the_host_leaves_no_core(self):
        self.sign_in()
        self.connect()
        self.assertTrue(self.harness.core_pids())
        self.host.send_signal(signal.SIGKILL)
        self.host.wait(timeout=10)
        wait_until(lambda: not self.harness.core_pids(), 10, "the orphaned core to end")
        self.assert_nothing_left()


    def test_termination_signals_stop_in_order(self):
        # Each signal ends a connected program like closing its window. The last one is
        # followed by a second signal while the device session is being closed.
        cases = ((signal.SIGTERM, None), (signal.SIGINT, None), (signal.SIGHUP, signal.SIGTERM))
        for index, (first, second) in enumerate(cases):
            with self.subTest(signal=first.name):
                if index:
                    self.restart_host()
                self.sign_in()
                self.connect()
                sessions = self.harness.session_disconnects()
                self.host.send_signal(first)
                if second:
                    self.host.send_signal(second)
                self.assertEqual(self.host.wait(timeout=40), 0)
                self.assertEqual(self.harness.proxy_mode(), USER_PROXY_MODE)
                self.assertEqual(self.harness.session_disconnects(), sessions + 1)
                self.assert_nothing_left()

    def restart_host(self):
        from window_driver import WindowDriver
        self.host = self.harness.start_host()
        self.window = WindowDriver(self.host.pid)

    def test_a_second_start_leaves_the_running_program_alone(self):
        self.sign_in()
        self.connect()
        cores = self.harness.core_pids()
        config = os.stat(self.harness.config_path())
        sessions = self.harness.session_disconnects()
        running = self.host

        record = os.path.join(self.harness.data_folder, "proxy-before-tunnel")
        # A start from su, sudo -u, cron or a service has another runtime folder, or none: it
        # is still the same user's, and finds the program.
        other_runtime = os.path.join(self.harness.scratch, "other-runtime")
        os.makedirs(other_runtime, mode=0o700)
        starts = (("the same environment", {}, ()),
                  ("another runtime folder", {"XDG_RUNTIME_DIR": other_runtime}, ()),
                  ("no runtime folder", {}, ("XDG_RUNTIME_DIR",)))
        for name, environment, unset in starts:
            with self.subTest(name):
                later = self.harness.start_host(unset=unset, **environment)
                self.assertEqual(later.wait(timeout=40), 0)
                self.harness.host = running
                self.assertIsNotNone(self.window.find("已连接"))
                self.assertEqual(self.harness.core_pids(), cores)
                after = os.stat(self.harness.config_path())
                self.assertEqual((after.st_mtime_ns, after.st_ino),
                                 (config.st_mtime_ns, config.st_ino))
                self.assertEqual(self.harness.session_disconnects(), sessions)
                self.assertEqual(self.harness.proxy_mode(), "'none'")
                self.assertTrue(os.path.exists(record), "the user's setting is still kept")

        # A killed program leaves its lock behind; the next start takes it over.
        running.send_signal(signal.SIGKILL)
        running.wait(timeout=10)
        wait_until(lambda: not self.harness.core_pids(), 10, "the orphaned core to end")
        self.restart_host()
        self.sign_in()
        self.close_and_wait_for_exit()
        self.assert_nothing_left()


class StartsAtOnceTest(unittest.TestCase):
    def setUp(self):
        self.harness = ProductHarness()
        self.harness.start()
        self.addCleanup(self.harness.stop)

    def test_starts_at_once_leave_one_program(self):
        starts = [self.harness.start_host() for _ in range(2)]
        ended = wait_until(lambda: [p for p in starts if p.poll() is not None], 60,
                           "one of the two starts to end")
        self.assertEqual(len(ended), 1)
        self.assertEqual(ended[0].returncode, 0)
        (running,) = [p for p in starts if p not in ended]
        self.harness.host = running
        from window_driver import WindowDriver, close_window
        window = WindowDriver(running.pid)
        window.type_into("账号", "demo")
        window.type_into("密码", PASSWORD)
        window.press("登录")
        window.wait_for("启动服务", timeout=20)
        close_window(self.harness.env["DISPLAY"], running.pid, TITLE)
        self.assertEqual(running.wait(timeout=40), 0)


if __name__ == "__main__":
    main_in_namespaces(__file__)
