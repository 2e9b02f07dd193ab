#!/usr/bin/python3
"""Drives the sign-in screen over the AT-SPI bus the way a screen reader would: every control
has a name, a typed password never reaches the bus, and the sign-in button's press action
works. Run inside with_accessibility_bus.sh: with_accessibility_bus.sh THIS_SCRIPT APP"""
import os
import socket
import subprocess
import sys
import time

import pyatspi

SECRET = "Tr0ub4dor"
CONNECT_FAILURE = "无法连接服务器，请检查网络"
OPERABLE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LINK,
}


def wait_for(what, probe, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    sys.exit(f"FAIL: timed out waiting for {what}")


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
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(app, role, name):
    for node in nodes(app):
        if node.getRole() == role and node.name == name:
            return node
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def character_count(node):
    return node.queryText().characterCount


def press_action(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() == "press":
            return actions, i
    sys.exit(f"FAIL: {node.name!r} has no press action")


def click(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # No window manager: the pointer must be inside the window for input to land.
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "abs")
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")


def type_into(field, text):
    for i, char in enumerate(text):
        for _attempt in range(5):
            pyatspi.Registry.generateKeyboardEvent(ord(char), None, pyatspi.KEY_SYM)
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline and character_count(field) <= i:
                time.sleep(0.02)
            if character_count(field) == i + 1:
                break
        else:
            sys.exit(f"FAIL: typing into {field.name!r} lost a character")


def closed_port():
    # Bound but not listening: connections are refused at once.
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    return holder


def main():
    launcher = sys.argv[1]
    port_holder = closed_port()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               VANTREL_ACCOUNT_SERVICE_URL=f"http://127.0.0.1:{port_holder.getsockname()[1]}")
    app_process = subprocess.Popen([launcher], env=env)
    failures = []
    try:
        app = wait_for("the app on the bus", lambda: app_of(app_process.pid))
        sign_in = wait_for("the sign-in button",
                           lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "登录"))

        unnamed = [pyatspi.Accessible.getRoleName(node) for node in nodes(app)
                   if node.getRole() in OPERABLE_ROLES and showing(node) and not node.name.strip()]
        if unnamed:
            failures.append(f"controls without an accessible name: {unnamed}")
        named = sorted(f"{node.getRoleName()}:{node.name}" for node in nodes(app)
                       if node.getRole() in OPERABLE_ROLES and showing(node))
        print("controls:", ", ".join(named))

        # Found by its description too: Qt 6.4 drops a password field's name.
        password = wait_for("the password field", lambda: next(
            (node for node in nodes(app) if "密码" in node.name + node.description and
             node.getRole() in (pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TEXT,
                                pyatspi.ROLE_ENTRY)), None))
        if password.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
            failures.append(f"the password field's role is {password.getRoleName()}")
        click(password)
        wait_for("the password field's focus",
                 lambda: password.getState().contains(pyatspi.STATE_FOCUSED))
        type_into(password, SECRET)
        shown = text_of(password)
        if shown.strip("•●*") or len(shown) not in (0, len(SECRET)):
            failures.append(f"the password field shows {shown!r} on the bus")
        for node in nodes(app):
            for value in (node.name, node.description, text_of(node)):
                if SECRET in value:
                    failures.append(f"the password is on the bus in a {node.getRoleName()}")

        actions, index = press_action(sign_in)
        actions.doAction(index)
        wait_for("the connection failure after the press action",
                 lambda: any(CONNECT_FAILURE in node.name for node in nodes(app)))
        for failure in failures:
            print("FAIL:", failure)
        print("FAIL" if failures else "PASS")
        return 1 if failures else 0
    finally:
        app_process.terminate()
        app_process.wait(timeout=10)
        port_holder.close()


if __name__ == "__main__":
    sys.exit(main())
