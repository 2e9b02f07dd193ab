#!/usr/bin/python3
"""The real Vantrel program on a desktop as a user has one: Xvfb with a window manager
(openbox) and a tray (trayer), driven with real pointer input and read through the
accessibility bus and the window manager's view of its windows.

Run one case: desktop_test.py DesktopTest.test_NAME (the ctest entries set the paths)."""
import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from product_harness import ProductHarness, main_in_namespaces, wait_until  # noqa: E402

PASSWORD = "demo-password-change-me"
TITLE = "Vantrel Connect"
MENU_ITEMS = ["显示窗口", "连接 VPN", "断开连接", "开机自动启动", "退出"]
ENGLISH_MENU_ITEMS = ["Show window", "Connect VPN", "Disconnect", "Start at sign-in", "Quit"]
# The sign-in and connection texts a case reads, in either language.
CHINESE = {"account": "账号", "password": "密码", "sign_in": "登录", "start": "启动服务",
           "wrong": "用户名或密码错误", "connected": "已连接", "stop": "停止服务"}
ENGLISH = {"account": "Account", "password": "Password", "sign_in": "Sign in", "start": "Start",
           "wrong": "Wrong user name or password", "connected": "Connected", "stop": "Stop"}
# The window's smallest size in logical pixels, and the size it asks for.
MINIMUM, PREFERRED = (560, 300), (590, 800)
# The title bar's height the program allows for before it knows its frame, in logical pixels.
LIKELY_TITLE_BAR = 32


class DesktopTest(unittest.TestCase):
    def start(self, screen="1280x800", environment={}, language=None):
        self.harness = ProductHarness(screen=screen, desktop=True, language=language)
        self.harness.start()
        self.addCleanup(self.harness.stop)
        if environment is not None:  # None: the case starts the program itself
            self.start_host(**environment)

    def start_host(self, **environment):
        self.host = self.harness.start_host(**environment)
        # Imported once the private buses exist: pyatspi binds to them on first use.
        from window_driver import WindowDriver
        self.window = WindowDriver(self.host.pid)

    # ----- the window, as the window manager sees it -----

    def visible_windows(self):
        """The program's windows on the screen named as its main window: the main window, and
        its icon in the tray (an embedded window of its own)."""
        return self.harness.xdotool("search", "--onlyvisible", "--pid", str(self.host.pid),
                                    "--name", f"^{TITLE}$", check=False).split()

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen."""
        info = {}
        for line in self.run_x("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return tuple(int(info[key]) for key in (
            "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def window_id(self):
        def main_window():
            return next((w for w in self.visible_windows() if self.geometry(w)[2] > 100), None)
        return wait_until(main_window, 30, "the program's window on the screen")

    def frame(self, window):
        """The window's outer rectangle (x, y, width, height) with the window manager's
        frame, which holds the title bar and the close button."""
        x, y, width, height = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, width + left + right, height + top + bottom

    def frame_extents(self, window):
        def read():
            text = self.run_x("xprop", "-id", window, "_NET_FRAME_EXTENTS")
            if "=" not in text:
                return None
            return [int(value) for value in text.split("=", 1)[1].split(",")]
        return wait_until(read, 10, "the window manager's frame")

    def run_x(self, *argv):
        import subprocess
        return subprocess.run(argv, env=self.harness.env, capture_output=True,
                              text=True).stdout

    # ----- the tray -----

    def tray_icon_centre(self):
        """The middle of the program's icon in the tray, once it is there."""
        def icon():
            for window in self.visible_windows():
                x, y, width, height = self.geometry(window)
                if width <= 64 and height <= 64:
                    return x + width // 2, y + height // 2
            return None
        return wait_until(icon, 20, "the program's icon in the tray")

    def click_tray(self, button):
        x, y = self.tray_icon_centre()
        self.harness.xdotool("mousemove", str(x), str(y), "click", str(button))

    def minimise_to_tray(self):
        window = self.window_id()
        self.harness.xdotool("windowminimize", window)
        wait_until(lambda: window not in self.visible_windows(), 20,
                   "the window to leave the screen")
        # The program lets go of the focus a moment (0.1 s on X11) after its window goes, and
        # a menu opened in that moment closes with it: quicker than any person reaches the tray.
        wait_until(lambda: not self.window.holds_focus(), 10, "the program to let go of the focus")
        self.tray_icon_centre()

    def open_tray_menu(self, expected=MENU_ITEMS):
        """Right click on the icon; returns the menu's items by name, once the menu has stayed
        open for a second (the time a user takes to aim at an item)."""
        from window_driver import PopupMenuWatcher, menu_items, showing
        watcher = PopupMenuWatcher(self.host.pid)
        try:
            self.click_tray(3)
            menu = watcher.wait_for_menu()
        finally:
            watcher.close()
        time.sleep(1)
        self.assertTrue(showing(menu), "the tray menu closed by itself")
        items = menu_items(menu)
        self.assertEqual([item.name for item in items], expected)
        self.assertTrue(all(showing(item) for item in items))
        return {item.name: item for item in items}

    def type_into(self, name, role, text):
        """Clicks the field, replaces what it holds with text typed as keys, and returns it."""
        field = self.window.wait_for(name, role)
        self.window.click(field)
        wait_until(lambda: field.getState().contains(__import__("pyatspi").STATE_FOCUSED), 10,
                   f"the focus on {name!r}")
        self.harness.xdotool("key", "ctrl+a", "BackSpace")
        self.harness.xdotool("type", "--delay", "40", text)
        wait_until(lambda: field.queryText().characterCount == len(text), 10,
                   f"{name!r} to hold what was typed")
        return field

    def sign_in_and_connect(self, texts=CHINESE):
        import pyatspi
        # Now and then a key arrives as another under load: a refused sign-in is typed again.
        for attempt in range(3):
            account = self.type_into(texts["account"], pyatspi.ROLE_TEXT, "demo")
            self.assertEqual(account.queryText().getText(0, -1), "demo")
            self.type_into(texts["password"], pyatspi.ROLE_PASSWORD_TEXT, PASSWORD)
            self.window.press(texts["sign_in"])
            if wait_until(lambda: self.window.find(texts["start"]) or
                          self.window.find(texts["wrong"]), 20, "the sign-in's answer"
                          ).name == texts["start"]:
                break
        self.window.press(texts["start"])
        self.window.wait_for(texts["connected"], timeout=30)
        self.window.wait_for(texts["stop"])
        wait_until(self.harness.core_pids, 10, "the core to run")

    # ----- cases -----

    def test_the_tray_menu_stays_open_and_its_stop_is_the_users_own(self):
        import pyatspi
        self.start()
        self.sign_in_and_connect()
        sessions = self.harness.session_disconnects()
        self.minimise_to_tray()

        # "开机自动启动" writes the start entry and is ticked the next time the menu opens.
        items = self.open_tray_menu()
        self.assertFalse(items["开机自动启动"].getState().contains(pyatspi.STATE_CHECKED))
        self.window.click(items["开机自动启动"])
        entry = os.path.join(self.harness.env["XDG_CONFIG_HOME"], "autostart", "vantrel.desktop")
        wait_until(lambda: os.path.exists(entry), 10, "the start entry")

        items = self.open_tray_menu()
        self.assertTrue(items["开机自动启动"].getState().contains(pyatspi.STATE_CHECKED))
        enabled = {name for name, item in items.items()
                   if item.getState().contains(pyatspi.STATE_ENABLED)}
        self.assertEqual(enabled, set(MENU_ITEMS) - {"连接 VPN"})
        self.window.click(items["断开连接"])
        wait_until(lambda: not self.harness.core_pids(), 30, "the core to end")
        # The device session is closed, as after "停止服务" in the window.
        wait_until(lambda: self.harness.session_disconnects() == sessions + 1, 20,
                   "the account service to learn that the device session ended")

        # Back from the tray: the stopped state, without a warning, and nothing was notified.
        self.click_tray(1)
        self.window.wait_for("未启动服务", timeout=20)
        self.window.wait_for("启动服务")
        self.window.click(self.window.wait_for("日志", pyatspi.ROLE_PAGE_TAB))
        self.window.wait_for_text(lambda text: "安全通道已停止" in text, 10,
                                  "the stop on the log page")
        texts = self.window.texts()
        self.assertFalse([t for t in texts if "服务已断开" in t], texts)
        self.assertEqual(self.harness.notifications(), [])
        self.assertEqual(self.harness.session_disconnects(), sessions + 1)

        # "退出" from the same menu ends the program.
        self.minimise_to_tray()
        items = self.open_tray_menu()
        enabled = {name for name, item in items.items()
                   if item.getState().contains(pyatspi.STATE_ENABLED)}
        self.assertEqual(enabled, set(MENU_ITEMS) - {"断开连接"})
        self.window.click(items["退出"])
        self.assertEqual(self.host.wait(timeout=40), 0)
        self.assertEqual(self.harness.core_pids(), [])
        leftovers = self.harness.leftover_pids(exclude=self.harness.infrastructure_pids())
        self.assertEqual(leftovers, [], "processes of the run still going")

    def test_an_english_system_gets_english_and_the_switch_changes_it_at_once(self):
        self.start(language="en_US")
        self.sign_in_and_connect(ENGLISH)
        self.minimise_to_tray()
        items = self.open_tray_menu(ENGLISH_MENU_ITEMS)
        self.window.click(items["Show window"])
        self.window.wait_for("Secure tunnel established")

        # The notification speaks the window's language.
        self.harness.force_disconnect("demo")
        wait_until(lambda: self.harness.notifications(), 60, "the forced disconnect's notice")
        self.assertEqual([n["body"] for n in self.harness.notifications()],
                         ["Disconnected by the administrator"])
        self.window.wait_for("Disconnected by the administrator")

        # Chinese at once, without a restart: the window's state texts and the tray's menu.
        self.window.press("中文")
        self.window.wait_for("已被管理员强制断开", timeout=10)
        self.window.wait_for("启动服务")
        self.window.wait_for("English")
        self.assertFalse([t for t in self.window.texts() if "Disconnected" in t])
        self.minimise_to_tray()
        items = self.open_tray_menu(MENU_ITEMS)
        self.window.click(items["显示窗口"])
        self.window.wait_for("启动服务")

    def check_window_fits(self, screen):
        """At 100 %, 150 % and 200 %: the window opens at its preferred size where that fits,
        smaller down to its minimum where it does not, and with its whole frame on the screen;
        where not even the minimum fits, the frame starts at the screen's edge."""
        size = [int(n) for n in screen.split("x")]
        for scale in ("1", "1.5", "2"):
            with self.subTest(screen=screen, scale=scale):
                self.start_host(QT_SCALE_FACTOR=scale)
                try:
                    self.check_placement(size, float(scale))
                finally:
                    self.host.send_signal(signal.SIGTERM)
                    self.assertEqual(self.host.wait(timeout=40), 0)

    def check_placement(self, size, factor):
        window = self.window_id()
        outer = self.frame(window)
        inner = self.geometry(window)[2:]
        self.shoot(f"{size[0]}x{size[1]}-{factor}")
        for axis in (0, 1):
            start, length = outer[axis], outer[axis + 2]
            smallest = round(MINIMUM[axis] * factor)
            self.assertLessEqual(inner[axis], round(PREFERRED[axis] * factor) + 1)
            self.assertGreaterEqual(inner[axis], smallest - 1)
            if length <= size[axis]:
                self.assertGreaterEqual(start, 0, f"frame {outer}")
                self.assertLessEqual(start + length, size[axis], f"frame {outer}")
            else:
                # The title bar stays on the screen, at its edge (give or take the difference
                # between the frame the program allowed for and the one it got).
                self.assertLessEqual(abs(inner[axis] - smallest), 1, f"frame {outer}")
                self.assertGreaterEqual(start, 0, f"frame {outer}")
                self.assertLessEqual(start, round(LIKELY_TITLE_BAR * factor), f"frame {outer}")

    def shoot(self, name):
        """A screenshot of the desktop, kept where VANTREL_E2E_SHOTS names a folder."""
        folder = os.environ.get("VANTREL_E2E_SHOTS")
        if folder:
            self.run_x("import", "-window", "root", os.path.join(folder, f"{name}.png"))

    def extents(self, accessible, factor):
        """A control's rectangle (x, y, width, height) on the screen, in the screen's pixels:
        Qt 6.4 reports it in logical pixels."""
        import pyatspi
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return tuple(round(value * factor) for value in (box.x, box.y, box.width, box.height))

    def assert_wholly_shown(self, name, size, factor):
        """The button is drawn whole: on the screen and inside the window's client area."""
        import pyatspi
        button = self.window.wait_for(name, pyatspi.ROLE_PUSH_BUTTON, timeout=30)
        client = self.geometry(self.window_id())
        x, y, width, height = wait_until(
            lambda: (lambda box: box if box[2] > 0 else None)(self.extents(button, factor)), 10,
            f"the extents of {name!r}")
        self.assertGreaterEqual(x, max(0, client[0]), f"{name} at {(x, y, width, height)}")
        self.assertGreaterEqual(y, max(0, client[1]), f"{name} at {(x, y, width, height)}")
        self.assertLessEqual(x + width, min(size[0], client[0] + client[2]),
                             f"{name} at {(x, y, width, height)}, window {client}")
        self.assertLessEqual(y + height, min(size[1], client[1] + client[3]),
                             f"{name} at {(x, y, width, height)}, window {client}")

    def test_the_main_buttons_are_on_a_small_screen_at_any_scale(self):
        """On a 1366x768 screen at 100 %, 150 % and 200 %: "登录", "启动服务" and "停止服务"
        are drawn whole, on the screen and in the window, as the window opens."""
        import pyatspi
        from window_driver import RETURN, TAB
        screen = "1366x768"
        size = [int(n) for n in screen.split("x")]
        self.start(screen, environment=None)
        for scale in ("1", "1.5", "2"):
            with self.subTest(scale=scale):
                self.start_host(QT_SCALE_FACTOR=scale)
                try:
                    self.assert_wholly_shown("登录", size, float(scale))
                    # By the keyboard, as the fields scroll into view when they take it.
                    self.type_into("账号", pyatspi.ROLE_TEXT, "demo")
                    self.window.press_key(TAB)
                    password = self.window.wait_for_focus("密码", pyatspi.ROLE_PASSWORD_TEXT)
                    self.window.type_keys(password, PASSWORD)
                    self.window.press_key(RETURN)
                    self.window.wait_for_focus("登录", pyatspi.ROLE_PUSH_BUTTON)
                    self.window.press_key(RETURN)
                    self.assert_wholly_shown("启动服务", size, float(scale))
                    self.shoot(f"{screen}-{scale}-home")
                    self.window.wait_for_focus("启动服务", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
                    self.window.press_key(RETURN)
                    self.window.wait_for("已连接", timeout=30)
                    self.assert_wholly_shown("停止服务", size, float(scale))
                finally:
                    self.host.send_signal(signal.SIGTERM)
                    self.assertEqual(self.host.wait(timeout=40), 0)

    def test_the_window_fits_a_1080p_screen_at_any_scale(self):
        self.start("1920x1080", environment=None)
        self.check_window_fits("1920x1080")

    def test_the_window_fits_a_4k_screen_at_any_scale(self):
        self.start("3840x2160", environment=None)
        self.check_window_fits("3840x2160")


if __name__ == "__main__":
    main_in_namespaces(__file__)
