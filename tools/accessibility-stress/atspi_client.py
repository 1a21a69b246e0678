#!/usr/bin/python3
"""An assistive-technology client of the Taliro client over AT-SPI, for the stress run of
tools/accessibility-stress/run. Each role is its own process (so their D-Bus calls reach the
client concurrently, as a screen reader's and an automation tool's would):

  walk     walks the whole accessible tree of the client again and again, asking every node
           for its name, role, states, extents, actions and text, then asks the nodes it
           learned before again (--windows: the dialogs and pop-ups, again and again while
           they are open, and what was learned of them again once they are gone);
  listen   listens to the client's events (children changed, focus, state, names) and asks the
           source of each at once, as a screen reader does;
  drive    signs in and goes through the pages at 1280x800 and 800x600, opens "交付与调度" from
           "模块中心" and NuviAI's file dialog (its views, the folder above, the name field's
           completer; each state walked by the dialog walker before the next), signs out and
           in again; exits 0 when every step was done, 2 when a step did not come about, 3 when
           the client went away;
  close    asks the client's window to close, as a window manager's close button does;
  dump     prints the showing part of the tree;
  check    what a screen reader user must reach, found and pressed through AT-SPI alone (with
           the pointer only where it is compared): every card control of the tutoring pages by
           name ("编辑培训记录", "编辑资料", "删除资料", "喜报操作"); the announcement menu's entries,
           "撤回" and "发布" pressed through their actions sending what the same entries send by
           pointer (the simulator's request log, --server-log); the message menu's entries
           pressed; the card menu opened from the keyboard (Return, Shift+F10, the context-menu
           key), moved in and closed; the supervision counts, the favourite mark "已收藏" and the
           architecture tree cards' second line read; exits 0 when all of it held, 2 when something did not.

The driver and the check ask every object through `Node`: one that went away while it was asked
(a dialog that just closed, a row a refresh replaced) answers as a gone object and never stops the
run, and the check follows a message it pressed by what the row says, not by its place. The
walkers and the listener ask the raw objects and count the questions that failed.

Needs Debian's gir1.2-atspi-2.0 and python3-gi, and xdotool for the window sizes (drive).
"""

import argparse
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_NAME = "Taliro"
# get_action_name is the call every libatspi of Debian 12 has (its successor came later).
warnings.filterwarnings("ignore", category=DeprecationWarning)


def log(*parts):
    print(f"[{os.getpid()} {time.strftime('%H:%M:%S')}]", *parts, flush=True)


def slow_answer(error):
    """A question that timed out (a sanitized client on a busy machine), not a gone client."""
    message = error.message.lower()
    return "timeout" in message or "timed out" in message


def client_gone(app):
    try:
        app.clear_cache()
        return app.get_name() != APP_NAME
    except GLib.Error as error:
        return not slow_answer(error)


def find_app(timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        try:
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == APP_NAME:
                    # Every question goes to the client, none is answered from libatspi's cache.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
        except GLib.Error:
            pass
        time.sleep(0.2)
    return None


def ask_everything(node, stats):
    """Everything a screen reader asks of a node; returns its children (or [] on failure)."""
    try:
        node.clear_cache()
        node.get_name()
        node.get_role()
        node.get_description()
        states = node.get_state_set()
        node.get_index_in_parent()
        parent = node.get_parent()
        if parent is not None:
            parent.get_role()
        node.get_attributes()
        node.get_relation_set()
        interfaces = node.get_interfaces()
        if "Component" in interfaces:
            node.get_extents(Atspi.CoordType.SCREEN)
        if "Action" in interfaces:
            for a in range(node.get_n_actions()):
                node.get_action_name(a)
                node.get_key_binding(a)
        if "Text" in interfaces:
            node.get_text(0, min(node.get_character_count(), 200))
            node.get_caret_offset()
        if "Table" in interfaces:
            node.get_n_rows()
            node.get_n_columns()
            node.get_selected_rows()
        if "Selection" in interfaces:
            node.get_n_selected_children()
        if "Value" in interfaces:
            node.get_current_value()
        count = node.get_child_count()
        children = []
        for i in range(min(count, 400)):
            child = node.get_child_at_index(i)
            if child is not None:
                children.append(child)
        stats["nodes"] += 1
        del states
        return children
    except GLib.Error as error:
        stats["errors"] += 1
        kinds = stats.setdefault("kinds", {})
        kinds[error.message] = kinds.get(error.message, 0) + 1
        return []


def walk_once(root, stats, learned, depth_limit=40):
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        children = ask_everything(node, stats)
        learned.append(node)
        if depth < depth_limit:
            stack.extend((c, depth + 1) for c in children)


def ask_again(learned, stats):
    """Asks every node learned before once more, as a screen reader asks the objects it keeps:
    many of them are gone by now."""
    for node in learned:
        try:
            node.clear_cache()
            node.get_role()
            node.get_name()
            node.get_state_set()
            parent = node.get_parent()
            if parent is not None:
                parent.get_child_count()
            if node.get_child_count() > 0:
                node.get_child_at_index(0)
            stats["asked again"] += 1
        except GLib.Error:
            stats["stale"] += 1


def newest_window(app):
    """The last top-level window of the client (an open dialog), or the client."""
    try:
        app.clear_cache()
        count = app.get_child_count()
        window = app.get_child_at_index(count - 1) if count > 0 else None
        return window or app
    except GLib.Error:
        return app


# The walker of the other windows counts its walks in this file of the run's folder (the working
# folder of every process of a run); the driver waits on it, so each state of a dialog is walked.
PROGRESS_FILE = "windows-walked"


def windows_walked():
    try:
        with open(PROGRESS_FILE) as progress:
            return int(progress.read() or 0)
    except (OSError, ValueError):
        return 0


def other_windows(app, main):
    """The client's top-level windows but its main window: dialogs, pop-ups."""
    windows = []
    try:
        app.clear_cache()
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is not None and window != main:
                windows.append(window)
    except GLib.Error:
        pass
    return windows


def run_walk(args):
    app = find_app(args.timeout)
    if app is None:
        log("walk: the client did not appear")
        return 3
    stats = {"nodes": 0, "errors": 0, "walks": 0, "asked again": 0, "stale": 0}
    learned = []
    main = app.get_child_at_index(0)
    while True:
        started = time.monotonic()
        before = stats["nodes"]
        if args.windows:
            # Dialogs and pop-ups, walked again and again while they are open; once they are
            # gone, what was learned of them is asked again a few times, then forgotten.
            windows = other_windows(app, main)
            for window in windows:
                walk_once(window, stats, learned)
            if windows:
                stats["walks"] += 1
                with open(PROGRESS_FILE + ".new", "w") as progress:
                    progress.write(str(stats["walks"]))
                os.replace(PROGRESS_FILE + ".new", PROGRESS_FILE)
            else:
                ask_again(learned, stats)
                stats["idle"] = stats.get("idle", 0) + 1
                if stats["idle"] % 3 == 0:
                    learned.clear()
                time.sleep(0.05)
        else:
            walk_once(app, stats, learned)
            stats["walks"] += 1
            ask_again(learned, stats)
            log(f"walk {stats['walks']}: {stats['nodes'] - before} nodes in {time.monotonic() - started:.1f} s "
                f"({stats['errors']} failed questions, {stats['stale']} of {stats['asked again']} asked again gone)")
        # The oldest are forgotten, so a round stays short.
        del learned[:-3000]
        if client_gone(app):
            break
    log(f"walk: ends after {stats['walks']} walks, {stats['nodes']} nodes, "
        f"{stats['stale']} of {stats['asked again']} asked again gone")
    for message, count in sorted(stats.get("kinds", {}).items(), key=lambda kind: -kind[1]):
        log(f"walk: {count} x {message}")
    return 0


def run_listen(args):
    if find_app(args.timeout) is None:
        log("listen: the client did not appear")
        return 3
    stats = {"nodes": 0, "errors": 0, "events": 0}

    kinds = {}

    def on_event(event):
        stats["events"] += 1
        kinds[event.type] = kinds.get(event.type, 0) + 1
        source = event.source
        if source is None:
            return
        children = ask_everything(source, stats)
        # A child the event names (children-changed) is asked at once, while it may be going.
        if isinstance(event.any_data, Atspi.Accessible):
            ask_everything(event.any_data, stats)
        for child in children[:20]:
            ask_everything(child, stats)
        if stats["events"] % 500 == 0:
            common = sorted(kinds.items(), key=lambda kind: -kind[1])[:4]
            log(f"listen: {stats['events']} events, {stats['nodes']} nodes asked; most: {common}")

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:children-changed", "object:state-changed", "object:property-change",
                 "object:visible-data-changed", "object:active-descendant-changed",
                 "object:text-changed", "object:selection-changed", "focus:", "window:"):
        listener.register(kind)
    Atspi.event_main()
    return 0


# ---- the driver ----

class Gone(Exception):
    pass


def vanished(error):
    """What the client answers when the object asked went away before the question reached it (a
    dialog or menu that just closed, a row a refresh replaced)."""
    message = error.message.lower()
    return "no such object" in message or "unknownobject" in message or "unknown object" in message


class Node:
    """An accessible object as the driver and the check ask it. Every question goes to the client
    (the cache is cleared first), and an object that went away while it was asked answers as a
    gone object: no name, no role, no states, no children, no actions. A question that timed out
    (a slow client on a busy machine) gets the same empty answer; the waits ask again, and
    Driver.check_alive tells a gone client from a slow one."""

    def __init__(self, accessible):
        self.accessible = accessible

    def __eq__(self, other):
        return isinstance(other, Node) and self.accessible == other.accessible

    def __hash__(self):
        return hash(self.accessible)

    def ask(self, question, gone_answer=None):
        """The one place the driver asks AT-SPI anything of an object."""
        try:
            self.accessible.clear_cache()
            return question(self.accessible)
        except GLib.Error as error:
            if vanished(error) or slow_answer(error):
                return gone_answer
            raise

    def name(self):
        return self.ask(lambda a: a.get_name(), "")

    def description(self):
        return self.ask(lambda a: a.get_description(), "")

    def role(self):
        return self.ask(lambda a: a.get_role())

    def role_name(self):
        return self.ask(lambda a: a.get_role_name(), "")

    def has(self, state):
        return bool(self.ask(lambda a: a.get_state_set().contains(state), False))

    def interfaces(self):
        return self.ask(lambda a: a.get_interfaces(), [])

    def child_count(self):
        return self.ask(lambda a: a.get_child_count(), 0)

    def child(self, index):
        found = self.ask(lambda a: a.get_child_at_index(index))
        return Node(found) if found is not None else None

    def children(self, limit=400):
        found = []
        for i in range(min(self.child_count(), limit)):
            child = self.child(i)
            if child is not None:
                found.append(child)
        return found

    def parent(self):
        found = self.ask(lambda a: a.get_parent())
        return Node(found) if found is not None else None

    def actions(self):
        def names(a):
            if "Action" not in a.get_interfaces():
                return []
            return [a.get_action_name(i) for i in range(a.get_n_actions())]
        return self.ask(names, [])

    def do(self, names):
        """Does the first of the actions `names` (any case) the object has; the action done, or
        None when it has none of them or is gone."""
        wanted = [name.lower() for name in names]

        def act(a):
            for i in range(a.get_n_actions()):
                name = a.get_action_name(i)
                if name.lower() in wanted:
                    # Nothing more is asked of it: the action may well end it (a menu entry).
                    a.do_action(i)
                    return name
            return None
        return self.ask(act)

    def extents(self):
        return self.ask(lambda a: a.get_extents(Atspi.CoordType.SCREEN))

    def set_text(self, text):
        return bool(self.ask(lambda a: a.set_text_contents(text), False))


def showing_windows(app, roles):
    """The client's top-level windows of the given roles that are open now; one that closed while
    it was asked is not among them."""
    return [window for window in app.children()
            if window.role() in roles and window.has(Atspi.StateType.SHOWING)]


def message_identity(name):
    """A message row's name without the favourite mark, which the row gains and loses."""
    return name.replace("：已收藏 · ", "：", 1)


class Driver:
    def __init__(self, app, window_id, timeout):
        self.client = app
        self.app = Node(app)
        self.window_id = window_id
        self.timeout = timeout

    def nodes(self, root=None, showing_only=True):
        root = root or self.app
        stack = [root]
        while stack:
            node = stack.pop()
            if showing_only and node != self.app and node != root \
                    and not node.has(Atspi.StateType.SHOWING):
                continue
            yield node
            stack.extend(node.children())

    def find(self, name, roles=None, root=None):
        for node in self.nodes(root):
            if node.name() == name and (roles is None or node.role() in roles):
                return node
        return None

    def walked_after_this(self):
        """Waits until the walker of the dialogs walked them once more from this state on."""
        start = windows_walked()
        self.wait_for("a walk of the dialog", lambda: windows_walked() >= start + 2)

    def find_any(self, names, roles, root=None):
        for name in names:
            found = self.find(name, roles, root)
            if found is not None:
                return found
        return None

    def find_role(self, roles, root=None):
        for node in self.nodes(root):
            if node.role() in roles:
                return node
        return None

    def wait_for(self, what, condition, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            self.check_alive()
            found = condition()
            if found:
                return found
            time.sleep(0.1)
        raise TimeoutError(what)

    def check_alive(self):
        # A slow answer (a sanitized client on a busy machine) is not a gone client.
        for _ in range(3):
            try:
                self.client.clear_cache()
                if self.client.get_name() != APP_NAME:
                    raise Gone()
                return
            except GLib.Error as error:
                if not slow_answer(error):
                    raise Gone() from error
        raise Gone()

    def act(self, node, *names):
        if node.do(names) is None:
            self.check_alive()
            raise TimeoutError(f'"{node.name()}" has no action {"/".join(names)} ({node.actions()}) or is gone')

    def press(self, node):
        self.act(node, "Press", "Click", "Toggle")

    def press_named(self, name, roles=(Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)):
        node = self.wait_for(f'a button "{name}"', lambda: self.find(name, roles))
        self.press(node)

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", self.window_id, str(width), str(height)], check=True)

        def resized():
            frame = self.app.child(0)
            extents = frame.extents() if frame is not None else None
            return extents is not None and extents.width == width and extents.height == height

        self.wait_for(f"the window at {width}x{height}", resized)

    def select(self, node):
        """Presses a destination and waits until it reports itself selected (checked)."""
        self.press(node)
        if "Toggle" in node.actions():
            self.wait_for(f'"{node.name()}" selected', lambda: node.has(Atspi.StateType.CHECKED))

    def type_into(self, field, text):
        if not field.set_text(text):
            self.check_alive()
            raise TimeoutError(f'the field "{field.name()}" took no text')

    def sign_in(self, password):
        account = self.wait_for('the field "账号"', lambda: self.find("账号", (Atspi.Role.TEXT, Atspi.Role.ENTRY)))
        self.type_into(account, "admin")
        field = self.find("密码", (Atspi.Role.PASSWORD_TEXT, Atspi.Role.TEXT, Atspi.Role.ENTRY))
        if field is None:
            raise TimeoutError('the field "密码"')
        self.type_into(field, password)
        self.press_named("登录")
        self.wait_for("the signed-in shell", lambda: self.find("同步服务器数据"), timeout=max(30, 2 * self.timeout))

    def wait_for_composer(self):
        """NuviAI's "添加文件"; a connection to NuviAI that timed out (a slow client on a busy
        machine) is tried again the way a user does, with "重新连接"."""
        buttons = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)
        retried = [0.0]

        def composer():
            found = self.find("添加文件", buttons)
            if found is None and time.monotonic() - retried[0] > 10:
                retry = self.find("重新连接", buttons)
                if retry is not None:
                    log('drive: NuviAI did not connect; "重新连接"')
                    self.press(retry)
                    retried[0] = time.monotonic()
            return found

        return self.wait_for('a button "添加文件"', composer, timeout=3 * self.timeout)

    def popup_menu(self):
        menus = showing_windows(self.app, (Atspi.Role.POPUP_MENU,))
        return menus[0] if menus else None

    def dialog(self, roles=(Atspi.Role.DIALOG, Atspi.Role.ALERT)):
        dialogs = showing_windows(self.app, roles)
        return dialogs[0] if dialogs else None

    def open_and_close_file_dialog(self):
        self.press(self.wait_for_composer())

        def file_dialog():
            return self.dialog((Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER))

        window = self.wait_for("the file dialog", file_dialog)
        # Inside the dialog as a user of a screen reader goes: its views switch, its folder
        # changes (the lists fill again from a thread) and the name field's completer pops up,
        # while the walkers ask.
        for _ in range(2):
            self.walked_after_this()
            # The view buttons: the dialog shows the button of the view it shows pressed.
            for names in (("详细视图", "Detail View"), ("列表视图", "List View")):
                button = self.find_any(names, (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON), window)
                if button is not None:
                    self.press(button)
                    self.wait_for(f'"{names[0]}" shown', lambda: button.has(Atspi.StateType.PRESSED))
                    self.walked_after_this()
            for names in (("父目录", "Parent Directory"), ("后退", "Back")):
                button = self.find_any(names, (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON), window)
                if button is not None:
                    self.press(button)
                    self.walked_after_this()
            field = self.find_role((Atspi.Role.TEXT, Atspi.Role.ENTRY), window)
            if field is not None:
                # Typing pops up the name field's completer, a window of its own.
                for text in ("/", "/u", "a"):
                    self.type_into(field, text)
                    self.walked_after_this()
                self.type_into(field, "")
        cancel = self.find_any(("取消", "Cancel"), (Atspi.Role.PUSH_BUTTON,), window)
        if cancel is None:
            raise TimeoutError("the file dialog's cancel button")
        self.press(cancel)
        self.wait_for("the file dialog to close", lambda: file_dialog() is None)

    def round(self, password, sizes, destinations):
        self.sign_in(password)
        for width, height in sizes:
            self.resize(width, height)
            for name in destinations:
                node = self.find(name, (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON))
                if node is not None:
                    self.select(node)
            self.press_named("模块中心")
            self.press_named("交付与调度")
            self.wait_for('the delivery view', lambda: self.find("学生列表"))
            # NuviAI from the rail; the bottom bar has no entry for it, so a narrow window is
            # widened for the press and narrowed again with the page shown.
            if self.find("NuviAI", (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)) is None:
                self.resize(*sizes[0])
                self.press_named("NuviAI")
                self.resize(width, height)
            else:
                self.press_named("NuviAI")
            self.open_and_close_file_dialog()
        self.resize(*sizes[0])
        self.press_named("退出登录")
        self.wait_for("the sign-in screen", lambda: self.find("登录", (Atspi.Role.PUSH_BUTTON,)))


def run_drive(args):
    app = find_app(args.timeout)
    if app is None:
        log("drive: the client did not appear")
        return 3
    driver = Driver(app, args.window, args.timeout)
    sizes = [(1280, 800), (800, 600)]
    destinations = ["消息", "通讯录", "任务", "通知", "模块中心", "个人中心", "文件", "客户", "审批", "日程"]
    try:
        for r in range(args.rounds):
            driver.round(args.password, sizes, destinations)
            log(f"drive: round {r + 1} of {args.rounds} done")
    except Gone:
        log("drive: the client went away")
        return 3
    except TimeoutError as missing:
        try:
            driver.check_alive()
        except Gone:
            log("drive: the client went away")
            return 3
        log(f"drive: did not come about: {missing}; what shows:")
        dump_tree(app)
        return 2
    return 0


class Checker(Driver):
    """The check role: each step finds what a screen reader user needs and presses or reads it."""

    def __init__(self, app, window_id, timeout, server_log):
        super().__init__(app, window_id, timeout)
        self.server_log = server_log
        self.failures = []

    def step(self, what, action):
        try:
            action()
            log(f"check: {what}: ok")
        except TimeoutError as missing:
            self.check_alive()
            log(f"check: {what}: FAILED: {missing}")
            self.failures.append(what)
            self.dismiss()

    def menu_entries(self, menu):
        return [item for item in menu.children()
                if item.role() == Atspi.Role.MENU_ITEM and item.has(Atspi.StateType.SHOWING)]

    def dismiss(self):
        """Closes a menu or dialog a step left open (Escape, as a user does; a menu over a
        dialog takes one Escape each)."""
        def still_open():
            return (self.popup_menu() is not None) + (self.dialog() is not None)
        for _ in range(3):
            before = still_open()
            if not before:
                return
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
            try:
                self.wait_for("the menu or dialog to close", lambda: still_open() < before, timeout=2)
            except TimeoutError:
                continue

    def show_module(self, tile, heading):
        self.press_named("模块中心")
        self.press_named(tile)
        self.wait_for(f'the page "{heading}"', lambda: self.find(heading))

    def card_control(self, name, card=None):
        """The push button `name` under a list item (a card), of the card whose name holds `card`."""
        def found():
            for node in self.nodes():
                if node.role() != Atspi.Role.PUSH_BUTTON or node.name() != name:
                    continue
                parent = node.parent()
                if parent is None or parent.role() != Atspi.Role.LIST_ITEM:
                    continue
                if card is None or card in parent.name():
                    return node
            return None
        return self.wait_for(f'the card button "{name}"' + (f' of "{card}"' if card else ""), found)

    def press_card_control(self, name, opens):
        button = self.card_control(name)
        if not button.has(Atspi.StateType.FOCUSABLE):
            raise TimeoutError(f'"{name}" is not focusable')
        self.press(button)
        if opens == "menu":
            menu = self.wait_for(f'the menu of "{name}"', self.popup_menu)
            entries = [item.name() for item in self.menu_entries(menu)]
            log(f"check: {name} opens a menu {entries}")
            if not entries:
                raise TimeoutError(f'the menu of "{name}" lists no entries')
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)
            self.wait_for(f'the menu of "{name}" to close', lambda: self.popup_menu() is None)
        else:
            window = self.wait_for(f'the dialog of "{name}"', self.dialog)
            log(f'check: {name} opens the dialog "{window.name()}"')
            cancel = self.find_any(("取消", "关闭"), (Atspi.Role.PUSH_BUTTON,), window)
            if cancel is None:
                raise TimeoutError(f'the dialog of "{name}" has no "取消"')
            self.press(cancel)
            self.wait_for(f'the dialog of "{name}" to close', lambda: self.dialog() is None)

    def server_lines(self):
        try:
            with open(self.server_log, encoding="utf-8", errors="replace") as log_file:
                return [line.split(" -> ")[0].strip() for line in log_file if " -> " in line]
        except OSError:
            return []

    def writes_after(self, start):
        return [line for line in self.server_lines()[start:] if not line.startswith("GET ")]

    def card_status(self, title):
        node = self.card_item(title)
        name = node.name() if node is not None else ""
        return name.split("，")[1] if "，" in name else None

    def card_item(self, title):
        for node in self.nodes():
            if node.role() == Atspi.Role.LIST_ITEM and node.name().startswith(title + "，"):
                return node
        return None

    def click(self, node):
        """A click of the pointer in the middle of `node`."""
        box = node.extents()
        if box is None:
            self.check_alive()
            raise TimeoutError(f'"{node.name()}" is gone before the click')
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"], check=True)

    def choose(self, title, entry, pointer):
        """Opens the menu of the card `title` and chooses `entry`, by actions or by pointer;
        returns the writes the client sent for it."""
        start = len(self.server_lines())
        before = self.card_status(title)
        # The card gets the focus first, as a screen reader user moves to it (the list scrolls
        # it into view, its "⋯" too).
        self.act(self.wait_for(f'the card "{title}"', lambda: self.card_item(title)), "SetFocus")
        button = self.card_control("喜报操作", title)
        if pointer:
            self.click(button)
        else:
            self.press(button)
        menu = self.wait_for(f'the menu of "{title}"', self.popup_menu)
        items = [item for item in self.menu_entries(menu) if item.name() == entry]
        if not items:
            raise TimeoutError(f'"{entry}" in {[item.name() for item in self.menu_entries(menu)]}')
        if pointer:
            self.click(items[0])
        else:
            self.act(items[0], "Press")
        self.wait_for(f'"{title}" after "{entry}"', lambda: self.card_status(title) not in (None, before))
        self.wait_for(f'the request of "{entry}"', lambda: self.writes_after(start))
        writes = self.writes_after(start)
        log(f'check: "{entry}" {"by pointer" if pointer else "by its action"}: {writes}')
        return writes

    def check_announcement_menu(self):
        title = "张子涵数学提高 28 分"
        self.wait_for(f'the card "{title}"', lambda: self.card_item(title))
        retract_by_action = self.choose(title, "撤回", pointer=False)
        publish_by_pointer = self.choose(title, "发布", pointer=True)
        retract_by_pointer = self.choose(title, "撤回", pointer=True)
        publish_by_action = self.choose(title, "发布", pointer=False)
        if retract_by_action != retract_by_pointer or publish_by_action != publish_by_pointer:
            raise TimeoutError(f"by actions {retract_by_action} {publish_by_action}, "
                               f"by pointer {retract_by_pointer} {publish_by_pointer}")

    def check_card_button_keys(self):
        """Left/Right on a focused resource card move between its two buttons; the one the
        keyboard is on reports itself focused (and its focus event names it)."""
        row = self.wait_for("a resource card", lambda: self.card_control("编辑资料").parent())
        # The dialogs before closed; a window manager gives the window the keyboard back (Xvfb
        # has none).
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=False)
        self.act(row, "SetFocus")
        self.wait_for("the card focused", lambda: row.has(Atspi.StateType.FOCUSED))
        for key, name in (("Right", "删除资料"), ("Left", "编辑资料")):
            subprocess.run(["xdotool", "key", key], check=True)

            def focused():
                for button in row.children():
                    if button.name() == name and button.has(Atspi.StateType.FOCUSED):
                        return button
                return None
            self.wait_for(f'"{name}" focused after {key}', focused)
            log(f'check: {key} on the card: "{name}" focused')

    def check_menu_keys(self):
        """The card menu from the keyboard: Return, Shift+F10 and the context-menu key on the
        focused card open it, Down moves in it, Escape closes it and the card has the focus again."""
        title = "张子涵数学提高 28 分"
        for keys in ("Return", "shift+F10", "Menu"):
            card = self.wait_for(f'the card "{title}"', lambda: self.card_item(title))
            self.act(card, "SetFocus")
            self.wait_for(f'"{title}" focused', lambda: card.has(Atspi.StateType.FOCUSED))
            subprocess.run(["xdotool", "key", keys], check=True)
            menu = self.wait_for(f"the menu by {keys}", self.popup_menu)
            subprocess.run(["xdotool", "key", "Down"], check=True)

            def focused_entry():
                for item in self.menu_entries(menu):
                    if item.has(Atspi.StateType.FOCUSED):
                        return item.name()
                return None
            entry = self.wait_for(f"an entry focused after Down ({keys})", focused_entry)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            self.wait_for(f"the menu by {keys} to close", lambda: self.popup_menu() is None)
            self.wait_for(f'"{title}" focused again ({keys})', lambda: card.has(Atspi.StateType.FOCUSED))
            log(f'check: {keys} opens the menu, Down reaches "{entry}", Escape gives the focus back')

    def check_counts(self):
        counts = {}
        for label in ("全部预警", "高优先级", "关联学生"):
            def count(label=label):
                for node in self.nodes():
                    if node.name() == label and node.description().isdigit():
                        return node.description()
                return None
            counts[label] = self.wait_for(f'the count of "{label}"', count)
        log(f"check: supervision counts {counts}")

    def message_rows(self):
        """The message rows (list items whose menu opens with ShowMenu) of the list showing
        them, in reading order, showing or scrolled away."""
        for node in self.nodes():
            if node.role() == Atspi.Role.LIST_ITEM and "ShowMenu" in node.actions():
                parent = node.parent()  # asked once: the row may go while it is asked
                rows = parent.children() if parent is not None else []
                return [row for row in rows if row.role() == Atspi.Role.LIST_ITEM]
        return []

    def message_row(self, identity):
        """The row of the message named `identity` (message_identity), wherever a refresh put it."""
        for row in self.message_rows():
            if message_identity(row.name()) == identity:
                return row
        return None

    def check_message_menu(self):
        # The newest message in view; from then on it is followed by what it says, as a refresh
        # may move it (a meeting card coming in after it) or scroll it out of view.
        def newest_showing():
            # Its name, read once (a row gone meanwhile reads as none): the one it is followed by.
            showing = [row for row in self.message_rows() if row.has(Atspi.StateType.SHOWING)]
            name = showing[-1].name() if showing else ""
            return name or None
        name = self.wait_for("a message row with a menu", newest_showing)
        identity = message_identity(name)
        marked = "：已收藏 · " in name
        log(f'check: the message "{identity[:60]}"')
        for mark in (not marked, marked):
            # Found and asked in one go: a refresh may replace the row between the two.
            def menu_opened():
                found = self.message_row(identity)
                return found is not None and found.do(["ShowMenu"]) is not None
            self.wait_for(f'the menu of "{identity[:40]}"', menu_opened)
            menu = self.wait_for("the message menu", self.popup_menu)
            entries = self.menu_entries(menu)
            names = [item.name() for item in entries]
            log(f"check: message menu {names}")
            wanted = "收藏" if mark else "取消收藏"
            if not names or names[0] != wanted or len(names) != 2 or names[1] not in ("转发", "语音转文字"):
                raise TimeoutError(f"the message menu lists {names}")
            self.act(entries[0], "Press")
            self.wait_for("the menu to close", lambda: self.popup_menu() is None)

            def marked_as_wanted():
                found = self.message_row(identity)
                return found if found is not None and ("：已收藏 · " in found.name()) == mark else None
            row = self.wait_for(f'the row {"with" if mark else "without"} "已收藏"', marked_as_wanted)
            log(f'check: the row reads "{row.name()[:60]}"')

    def check_tree_cards(self):
        self.press_named("架构树", (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON))
        tree = self.wait_for('the canvas "架构树"', lambda: self.find("架构树", (Atspi.Role.CANVAS,)))

        def lines():
            return [f"{card.name()}: {card.description()}" for card in tree.children()
                    if " · " in card.description()]
        read = self.wait_for("tree cards with their second line", lines)
        log(f"check: tree cards {read[:3]}")
        self.press_named("自由画布", (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON))


def run_check(args):
    app = find_app(args.timeout)
    if app is None:
        log("check: the client did not appear")
        return 3
    checker = Checker(app, args.window, args.timeout, args.server_log)
    try:
        checker.sign_in(args.password)
        checker.resize(1280, 800)
        checker.step("the message menu and the favourite mark", checker.check_message_menu)
        for tile, heading, controls in (("教研培训", "教研培训考核", (("编辑培训记录", "dialog"),)),
                                        ("资料库", "资料库", (("编辑资料", "dialog"), ("删除资料", "dialog"))),
                                        ("公告", "公告与喜报", (("喜报操作", "menu"),))):
            checker.step(f'the page "{heading}"', lambda: checker.show_module(tile, heading))
            for name, opens in controls:
                checker.step(f'the card button "{name}"', lambda: checker.press_card_control(name, opens))
            if tile == "资料库":
                checker.step("the resource card's buttons from the keyboard", checker.check_card_button_keys)
        checker.step("the announcement menu by actions and by pointer", checker.check_announcement_menu)
        checker.step("the announcement menu from the keyboard", checker.check_menu_keys)
        checker.step("the supervision counts", lambda: (checker.show_module("督学预警", "督学预警"), checker.check_counts()))
        checker.step("the architecture tree cards", lambda: (checker.show_module("组织与权限", "架构树"),
                                                             checker.check_tree_cards()))
    except Gone:
        log("check: the client went away")
        return 3
    if checker.failures:
        log(f"check: {len(checker.failures)} failed: {checker.failures}")
        dump_tree(app)
        return 2
    log("check: everything held")
    return 0


def dump_tree(app):
    """Prints the showing part of the tree, one node a line (role, name, actions)."""

    def dump(node, depth):
        print("  " * depth + f"{node.role_name()} [{node.name()}] {' '.join(node.actions())}")
        for child in node.children(limit=100000):
            if child.has(Atspi.StateType.SHOWING):
                dump(child, depth + 1)

    dump(Node(app), 0)


def run_dump(args):
    app = find_app(args.timeout)
    if app is None:
        return 3
    dump_tree(app)
    return 0


def run_close(args):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        return 3
    window = int(args.window, 0)
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.message.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["walk", "listen", "drive", "close", "dump", "check"])
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--password", default="taliro-demo-2026")
    parser.add_argument("--window", help="X window id of the client (drive)")
    parser.add_argument("--windows", action="store_true",
                        help="walk: the windows but the main one (dialogs, pop-ups), again and again while open")
    parser.add_argument("--server-log", default="", help="check: the simulator's request log (its --verbose output)")
    args = parser.parse_args()
    # How long a question may take: a sanitized client on a busy machine answers slowly.
    Atspi.set_timeout(int(min(args.timeout, 60) * 1000), int(max(args.timeout, 20) * 1000))
    return {"walk": run_walk, "listen": run_listen, "drive": run_drive, "close": run_close, "dump": run_dump,
            "check": run_check}[args.role](args)


if __name__ == "__main__":
    sys.exit(main())
