"""Drives a running program's window from outside, as a user would: finds its controls on the
accessibility bus by role and name, clicks them with real pointer events, types with real key
events, and closes the window the way a window manager does (WM_DELETE_WINDOW)."""
import ctypes
import ctypes.util
import time

import pyatspi

from product_harness import wait_until


# Key symbols of the keys a keyboard user presses besides characters.
TAB, RETURN, SPACE, ESCAPE, UP, DOWN = 0xFF09, 0xFF0D, 0x20, 0xFF1B, 0xFF52, 0xFF54

_FIELD_ROLES = (pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TEXT)


def _name(accessible):
    try:
        return accessible.name or ""
    except Exception:  # an object that went away while we looked
        return ""


def _role(accessible):
    try:
        return accessible.getRole()
    except Exception:
        return None


class WindowDriver:
    def __init__(self, pid, timeout=30):
        self.pid = pid
        self.app = wait_until(self._find_app, timeout, f"process {pid} on the accessibility bus")

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.clearCache()  # a program that registered a moment ago may be missing
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.pid and app.childCount:
                    return app
            except Exception:
                continue
        return None

    # ----- finding -----

    def find_all(self, predicate):
        """Every showing control under the program that satisfies predicate, read fresh."""
        self.app.clearCache()
        found = []

        def visit(node):
            for index in range(node.childCount):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                if child is None:
                    continue
                if not child.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                if predicate(child):
                    found.append(child)
                visit(child)

        visit(self.app)
        return found

    def unnamed(self):
        """The roles of the objects under the program, shown or not, that a screen reader would
        meet without a name; containers of the toolkit's own (a window's panes) aside."""
        containers = (pyatspi.ROLE_LAYERED_PANE, pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER)
        self.app.clearCache()
        found = []

        def visit(node):
            for index in range(node.childCount):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                if child is None:
                    continue
                if not _name(child) and _role(child) not in containers:
                    found.append(child.getRoleName())
                visit(child)

        visit(self.app)
        return found

    def find(self, name, role=None):
        matches = self.find_all(
            lambda a: _name(a) == name and (role is None or _role(a) == role))
        return matches[0] if matches else None

    def wait_for(self, name, role=None, timeout=30):
        return self._wait(lambda: self.find(name, role), timeout, f"a control named {name!r}")

    def _wait(self, condition, timeout, what):
        """wait_until that, on failure, names what the window showed."""
        try:
            return wait_until(condition, timeout, what)
        except TimeoutError as error:
            raise TimeoutError(f"{error}; the window shows {self.texts()}") from None

    def texts(self):
        """The names of every showing control, in tree order."""
        return [_name(a) for a in self.find_all(lambda a: bool(_name(a)))]

    def wait_for_text(self, predicate, timeout, what):
        return self._wait(lambda: next((t for t in self.texts() if predicate(t)), None),
                          timeout, what)

    def holds_focus(self):
        """Whether one of the program's windows is the active one, read fresh. A hidden window
        keeps it for a moment: the toolkit lets go of the focus shortly after the window goes."""
        self.app.clearCache()
        for index in range(self.app.childCount):
            try:
                window = self.app.getChildAtIndex(index)
                window.clearCache()
                if window.getState().contains(pyatspi.STATE_ACTIVE):
                    return True
            except Exception:  # a window that went away while we looked
                continue
        return False

    # ----- acting -----

    def _centre(self, accessible):
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def _settled_centre(self, accessible, timeout=3):
        """The centre once the control has stopped moving: a page that slides in (the main
        window replacing the sign-in screen) takes no clicks until it is in place."""
        deadline = time.monotonic() + timeout
        centre, still = self._centre(accessible), 0
        while still < 3 and time.monotonic() < deadline:
            time.sleep(0.05)
            latest = self._centre(accessible)
            still = still + 1 if latest == centre else 0
            centre = latest
        return centre

    def click(self, accessible):
        x, y = self._settled_centre(accessible)
        # Without a window manager the window under the pointer gets the keys: move there first.
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_ABS)
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)

    def press(self, name, timeout=30):
        """Clicks the enabled button of that name."""
        button = self._wait(
            lambda: next((b for b in self.find_all(
                lambda a: _name(a) == name and _role(a) == pyatspi.ROLE_PUSH_BUTTON)
                if b.getState().contains(pyatspi.STATE_ENABLED)), None),
            timeout, f"an enabled button {name!r}")
        self.click(button)

    def focused(self):
        """The control that has the keyboard focus, or None."""
        matches = self.find_all(lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        return matches[-1] if matches else None

    def wait_for_focus(self, name, role, timeout=10):
        """Waits until the control of that name and role has the keyboard focus."""
        return self.wait_for_focus_on(lambda a: _name(a) == name and _role(a) == role,
                                      f"the focus on {name!r}", timeout)

    def wait_for_focus_on(self, predicate, what, timeout=10):
        """Waits until the focused control satisfies predicate; returns it."""
        def has_it():
            control = self.focused()
            return control if control is not None and predicate(control) else None
        return self._wait(has_it, timeout, what)

    def press_key(self, keysym):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    def type_keys(self, field, text):
        """Types into the focused field one character at a time. A key the program has not
        taken after a long wait (a busy machine delays, it rarely loses) is sent again; a key
        taken twice fails here rather than as a wrong entry later."""
        start = field.queryText().characterCount
        for index, character in enumerate(text, start=1):
            code = ord(character)
            keysym = code if code < 0x100 else 0x1000000 + code
            for _ in range(3):
                self.press_key(keysym)
                try:
                    wait_until(lambda: field.queryText().characterCount >= start + index, 5,
                               "a typed character")
                    break
                except TimeoutError:
                    continue
            else:
                raise TimeoutError(f"{_name(field)!r} does not take {character!r}")
        count = field.queryText().characterCount
        if count != start + len(text):
            raise RuntimeError(f"{_name(field)!r} holds {count - start} typed characters, "
                               f"not {len(text)}")

    def type_into(self, field_name, text):
        """Clicks the field of that name, then types one character at a time."""
        def matches(a):
            return _name(a) == field_name and _role(a) in _FIELD_ROLES

        field = wait_until(lambda: next(iter(self.find_all(matches)), None), 30,
                           f"a field {field_name!r}")
        self.click(field)
        wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10,
                   f"the focus on {field_name!r}")
        self.type_keys(field, text)


class PopupMenuWatcher:
    """Notes the program's menus as they pop up. A menu outside the program's windows (the
    tray's) is no child of the program on the accessibility bus; the bus announces it as it
    shows."""

    def __init__(self, pid):
        self.pid = pid
        self.menus = []
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on_showing,
                                                 "object:state-changed:showing")

    def _on_showing(self, event):
        try:
            if (event.detail1 and _role(event.source) == pyatspi.ROLE_POPUP_MENU
                    and event.source.get_process_id() == self.pid):
                self.menus.append(event.source)
        except Exception:  # a menu that went away while we looked
            pass

    def wait_for_menu(self, timeout=10):
        """The menu that popped up last since the previous call."""
        from gi.repository import GLib

        def popped_up():
            while GLib.MainContext.default().iteration(False):
                pass
            return self.menus.pop() if self.menus else None
        return wait_until(popped_up, timeout, "a menu to pop up")


def showing(accessible):
    """Whether the control is on the screen now, read fresh."""
    try:
        accessible.clearCache()
        return accessible.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def menu_items(menu):
    """The items of a menu, read fresh, separators left out."""
    menu.clearCache()
    items = [menu.getChildAtIndex(index) for index in range(menu.childCount)]
    return [item for item in items if item is not None and _role(item) in (
        pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                               ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    return x11


def _top_window(x11, display, pid, title):
    """The top-level window of process pid with that title."""
    root = x11.XDefaultRootWindow(display)
    wm_pid = x11.XInternAtom(display, b"_NET_WM_PID", False)
    cardinal = 6  # XA_CARDINAL

    def window_pid(window):
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x11.XGetWindowProperty(display, window, wm_pid, 0, 1, False, cardinal,
                                  ctypes.byref(actual_type), ctypes.byref(actual_format),
                                  ctypes.byref(count), ctypes.byref(remaining),
                                  ctypes.byref(data)) != 0 or not data.value:
            return None
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        x11.XFree(data)
        return value

    def window_title(window):
        name = ctypes.c_char_p()
        if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
            return None
        text = name.value.decode(errors="replace")
        x11.XFree(name)
        return text

    root_return, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree(display, root, ctypes.byref(root_return), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(count))
    windows = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    targets = [w for w in windows if window_pid(w) == pid and window_title(w) == title]
    if not targets:
        raise RuntimeError(f"no window {title!r} of process {pid}")
    return targets[0]


def _with_window(display_name, pid, title, act):
    x11 = _xlib()
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        act(x11, display, _top_window(x11, display, pid, title))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def close_window(display_name, pid, title):
    """Asks the program's top-level window with that title to close, as a window manager's
    close button does."""
    def close(x11, display, window):
        event = _Event()
        event.message.type = 33  # ClientMessage
        event.message.window = window
        event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.message.format = 32
        event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        event.message.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window, False, 0, ctypes.byref(event))
    _with_window(display_name, pid, title, close)


def activate_window(display_name, pid, title):
    """Gives the program's top-level window with that title the keyboard, as a window manager
    does with a window it shows."""
    def activate(x11, display, window):
        x11.XSetInputFocus(display, window, 2, 0)  # RevertToParent, CurrentTime
    _with_window(display_name, pid, title, activate)
