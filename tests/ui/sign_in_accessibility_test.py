#!/usr/bin/python3
"""Reads the sign-in screen over the AT-SPI bus the way a screen reader does: every control has
a name, the keyboard starts in the right field, disabled controls say so, and no character of
a password, typed or restored from the keyring, reaches a name, description, text or event;
the sign-in button's press action works.
Run inside with_accessibility_bus.sh: with_accessibility_bus.sh THIS_SCRIPT APP"""
import faulthandler
import os
import socket
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Letters that no other text of the screen holds, so that any of them on the bus is a leak.
SECRET = "XqZwKjY"
ACCOUNT = "alice"
CONNECT_FAILURE = "无法连接服务器，请检查网络"
MASKS = "•●*"
OPERABLE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LINK, pyatspi.ROLE_PAGE_TAB,
}


class Events:
    """Every object event of the bus, as (source role, source name, event type, data)."""

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self._record, "object")

    def _record(self, event):
        try:
            role, name = event.source.getRole(), event.source.name
        except Exception:  # a source that went away
            role, name = None, ""
        self.seen.append((role, name, event.type, event.any_data))

    def leaks(self, secret):
        return [f"{event_type} from {name!r}: {data!r}"
                for _role, name, event_type, data in self.seen
                if isinstance(data, str) and any(char in data for char in secret)]


def pump():
    # Delivers the events that arrived; bounded, as a busy bus may never be quiet.
    context = GLib.MainContext.default()
    for _ in range(1000):
        if not context.iteration(False):
            break


def wait_for(what, probe, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    raise TimeoutError(f"timed out waiting for {what}")


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid and app.childCount:
            return app
    return None


def find(app, role, name):
    return next((node for node in nodes(app) if node.getRole() == role and node.name == name),
                None)


def has_state(node, state):
    return node.getState().contains(state)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def do_action(node, wanted):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() == wanted:
            actions.doAction(i)
            return
    raise AssertionError(f"{node.name!r} has no {wanted} action")


def type_keys(field, text):
    # A key not taken after a long wait is sent again; one taken twice fails the check.
    start = field.queryText().characterCount
    for i, char in enumerate(text, start=1):
        for _attempt in range(3):
            pyatspi.Registry.generateKeyboardEvent(ord(char), None, pyatspi.KEY_SYM)
            try:
                wait_for("a typed character",
                         lambda: field.queryText().characterCount >= start + i, 5)
                break
            except TimeoutError:
                continue
        else:
            raise AssertionError(f"typing into {field.name!r} lost a character")
    if field.queryText().characterCount != start + len(text):
        raise AssertionError(f"typing into {field.name!r} doubled a character")


def secret_on_bus(app, secret):
    """Names, descriptions and texts of the app's windows that hold a character of secret."""
    found = []
    windows = (app.getChildAtIndex(i) for i in range(app.childCount))
    for node in (node for window in windows for node in nodes(window)):
        for kind, value in (("name", node.name), ("description", node.description),
                            ("text", text_of(node))):
            if any(char in value for char in secret):
                found.append(f"{kind} of a {node.getRoleName()}: {value!r}")
    return found


def closed_port():
    # Bound but not listening: connections are refused at once.
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    return holder


def silent_service():
    # Listening, never answering: a sign-in stays under way.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    return listener


class SignInScreen:
    def __init__(self, launcher, service_url):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   VANTREL_ACCOUNT_SERVICE_URL=service_url)
        self.process = subprocess.Popen([launcher], env=env)
        self.app = wait_for("the app on the bus", lambda: app_of(self.process.pid))
        self.sign_in = wait_for("the sign-in button",
                                lambda: find(self.app, pyatspi.ROLE_PUSH_BUTTON, "登录"))
        self.account = wait_for("the account field",
                                lambda: find(self.app, pyatspi.ROLE_TEXT, "账号"))
        self.password = wait_for("the password field",
                                 lambda: find(self.app, pyatspi.ROLE_PASSWORD_TEXT, "密码"))
        # No window manager activates the window: a click on the title, which is no control,
        # does, as a user would; the keyboard focus stays where the screen put it.
        title = wait_for("the title", lambda: find(self.app, pyatspi.ROLE_LABEL, "未登录"))
        box = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = box.x + box.width // 2, box.y + box.height // 2
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_ABS)
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def focus_into(self, field):
        do_action(field, "setfocus")
        wait_for(f"the focus in {field.name!r}", lambda: has_state(field, pyatspi.STATE_FOCUSED))


def check_controls(screen, failures):
    """Names, the password field's description, and what disabled controls report."""
    showing = [node for node in nodes(screen.app)
               if node.getRole() in OPERABLE_ROLES and has_state(node, pyatspi.STATE_SHOWING)]
    print("controls:", ", ".join(sorted(f"{node.getRoleName()}:{node.name}" for node in showing)))
    unnamed = [node.getRoleName() for node in showing if not node.name.strip()]
    if unnamed:
        failures.append(f"controls without an accessible name: {unnamed}")
    if screen.password.description != "请输入密码":
        failures.append(f"the password field's description is {screen.password.description!r}")
    tabs = [node for node in showing if node.getRole() == pyatspi.ROLE_PAGE_TAB]
    if sorted(tab.name for tab in tabs) != sorted(["首页", "日志", "安全"]):
        failures.append(f"the sidebar's tabs read {[tab.name for tab in tabs]}")
    for tab in tabs:
        if has_state(tab, pyatspi.STATE_ENABLED) or has_state(tab, pyatspi.STATE_SENSITIVE):
            failures.append(f"the disabled sidebar tab {tab.name!r} reads as enabled")
        if has_state(tab, pyatspi.STATE_SELECTED):
            failures.append(f"the disabled sidebar tab {tab.name!r} reads as selected")
    eye = find(screen.app, pyatspi.ROLE_PUSH_BUTTON, "显示密码")
    if eye is None or eye.parent is None or eye.parent.name != "密码":
        failures.append("the eye button is not reachable inside the password field")


def check_typed_password(launcher, service_url, events, failures):
    screen = SignInScreen(launcher, service_url)
    try:
        wait_for("the focus in the account field at start",
                 lambda: has_state(screen.account, pyatspi.STATE_FOCUSED))
        check_controls(screen, failures)
        type_keys(screen.account, ACCOUNT)
        screen.focus_into(screen.password)
        type_keys(screen.password, SECRET)
        shown = text_of(screen.password)
        if shown.strip(MASKS) or len(shown) != len(SECRET):
            failures.append(f"the typed password reads {shown!r}")
        failures.extend(f"typed: {leak}" for leak in secret_on_bus(screen.app, SECRET))
        failures.extend(f"typed: {leak}" for leak in events.leaks(SECRET))

        # The eye button shows the characters and its name follows; pressed again, hides them.
        do_action(find(screen.app, pyatspi.ROLE_PUSH_BUTTON, "显示密码"), "press")
        eye = wait_for("the eye button to offer hiding",
                       lambda: find(screen.app, pyatspi.ROLE_PUSH_BUTTON, "隐藏密码"))
        if text_of(screen.password) != SECRET:
            failures.append("the shown password does not read as typed")
        do_action(eye, "press")
        wait_for("the eye button to offer showing",
                 lambda: find(screen.app, pyatspi.ROLE_PUSH_BUTTON, "显示密码"))
        if text_of(screen.password).strip(MASKS):
            failures.append("the password reads in clear after hiding it again")

        do_action(screen.sign_in, "press")
        wait_for("the connection failure after the press action",
                 lambda: any(CONNECT_FAILURE in node.name for node in nodes(screen.app)))
    finally:
        screen.close()


def remember(account, password):
    """A password remembered in clear by an older client: moved into the keyring at start."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantrel")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Vantrel Connect.conf"), "w") as settings:
        settings.write(f"[General]\nsaved_username={account}\nsaved_password={password}\n")


def check_restored_password(launcher, events, failures):
    remember(ACCOUNT, SECRET)
    events.seen.clear()
    silent = silent_service()
    screen = SignInScreen(launcher, f"http://127.0.0.1:{silent.getsockname()[1]}")
    try:
        wait_for("the restored password",
                 lambda: screen.password.queryText().characterCount == len(SECRET))
        wait_for("the focus in the password field",
                 lambda: has_state(screen.password, pyatspi.STATE_FOCUSED))
        if text_of(screen.account) != ACCOUNT:
            failures.append(f"the restored account reads {text_of(screen.account)!r}")
        failures.extend(f"restored: {leak}" for leak in secret_on_bus(screen.app, SECRET))
        pump()
        failures.extend(f"restored: {leak}" for leak in events.leaks(SECRET))

        # While the sign-in waits for an answer, the busy button reads as disabled.
        do_action(screen.sign_in, "press")
        busy = wait_for("the busy sign-in button",
                        lambda: find(screen.app, pyatspi.ROLE_PUSH_BUTTON, "登录中..."))
        if has_state(busy, pyatspi.STATE_ENABLED) or has_state(busy, pyatspi.STATE_SENSITIVE):
            failures.append("the busy sign-in button reads as enabled")
    finally:
        screen.close()
        silent.close()


def main():
    # A hung bus call shows where it hung before ctest's time-out ends the run.
    faulthandler.dump_traceback_later(150, exit=True)
    launcher = sys.argv[1]
    port_holder = closed_port()
    service_url = f"http://127.0.0.1:{port_holder.getsockname()[1]}"
    events = Events()
    failures = []
    try:
        for check in (lambda: check_typed_password(launcher, service_url, events, failures),
                      lambda: check_restored_password(launcher, events, failures)):
            try:
                check()
            except (AssertionError, TimeoutError) as error:
                failures.append(str(error))
    finally:
        port_holder.close()
    for failure in failures:
        print("FAIL:", failure)
    print("FAIL" if failures else "PASS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
