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


class Driver:
    def __init__(self, app, window_id, timeout):
        self.app = app
        self.window_id = window_id
        self.timeout = timeout

    def nodes(self, root=None, showing_only=True):
        stack = [root or self.app]
        while stack:
            node = stack.pop()
            try:
                node.clear_cache()
                count = node.get_child_count()
                if showing_only and node is not self.app and node is not root:
                    if not node.get_state_set().contains(Atspi.StateType.SHOWING):
                        continue
                yield node
                for i in range(min(count, 400)):
                    child = node.get_child_at_index(i)
                    if child is not None:
                        stack.append(child)
            except GLib.Error:
                continue

    def find(self, name, roles=None, root=None):
        for node in self.nodes(root):
            try:
                if node.get_name() == name and (roles is None or node.get_role() in roles):
                    return node
            except GLib.Error:
                continue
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
            try:
                if node.get_role() in roles:
                    return node
            except GLib.Error:
                continue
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
                self.app.clear_cache()
                if self.app.get_name() != APP_NAME:
                    raise Gone()
                return
            except GLib.Error as error:
                if not slow_answer(error):
                    raise Gone() from error
        raise Gone()

    def press(self, node):
        node.clear_cache()
        for i in range(node.get_n_actions()):
            if node.get_action_name(i).lower() in ("press", "click", "toggle"):
                node.do_action(i)
                return
        raise TimeoutError(f"{node.get_name()} has no press action")

    def press_named(self, name, roles=(Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)):
        node = self.wait_for(f'a button "{name}"', lambda: self.find(name, roles))
        self.press(node)

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", self.window_id, str(width), str(height)], check=True)

        def resized():
            frame = self.app.get_child_at_index(0)
            frame.clear_cache()
            extents = frame.get_extents(Atspi.CoordType.SCREEN)
            return extents.width == width and extents.height == height

        self.wait_for(f"the window at {width}x{height}", resized)

    def has_state(self, node, state):
        node.clear_cache()
        return node.get_state_set().contains(state)

    def select(self, node):
        """Presses a destination and waits until it reports itself selected (checked)."""
        self.press(node)
        node.clear_cache()
        if any(node.get_action_name(i) == "Toggle" for i in range(node.get_n_actions())):
            self.wait_for(f'"{node.get_name()}" selected', lambda: self.has_state(node, Atspi.StateType.CHECKED))

    def sign_in(self, password):
        account = self.wait_for('the field "账号"', lambda: self.find("账号", (Atspi.Role.TEXT, Atspi.Role.ENTRY)))
        account.set_text_contents("admin")
        field = self.find("密码", (Atspi.Role.PASSWORD_TEXT, Atspi.Role.TEXT, Atspi.Role.ENTRY))
        if field is None:
            raise TimeoutError('the field "密码"')
        field.set_text_contents(password)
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

    def open_and_close_file_dialog(self):
        self.press(self.wait_for_composer())

        def dialog():
            for i in range(self.app.get_child_count()):
                window = self.app.get_child_at_index(i)
                if window is not None and window.get_role() in (Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER):
                    return window
            return None

        window = self.wait_for("the file dialog", dialog)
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
                    self.wait_for(f'"{names[0]}" shown', lambda: self.has_state(button, Atspi.StateType.PRESSED))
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
                    field.set_text_contents(text)
                    self.walked_after_this()
                field.set_text_contents("")
        cancel = self.find_any(("取消", "Cancel"), (Atspi.Role.PUSH_BUTTON,), window)
        if cancel is None:
            raise TimeoutError("the file dialog's cancel button")
        self.press(cancel)
        self.wait_for("the file dialog to close", lambda: dialog() is None)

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

    def actions_of(self, node):
        node.clear_cache()
        if "Action" not in node.get_interfaces():
            return []
        return [node.get_action_name(i) for i in range(node.get_n_actions())]

    def act(self, node, name):
        node.clear_cache()
        for i in range(node.get_n_actions()):
            if node.get_action_name(i).lower() == name.lower():
                node.do_action(i)
                return
        raise TimeoutError(f'"{node.get_name()}" has no action {name} ({self.actions_of(node)})')

    def popup_menu(self):
        for i in range(self.app.get_child_count()):
            window = self.app.get_child_at_index(i)
            if window is not None and window.get_role() == Atspi.Role.POPUP_MENU \
                    and window.get_state_set().contains(Atspi.StateType.SHOWING):
                return window
        return None

    def dialog(self):
        for i in range(self.app.get_child_count()):
            window = self.app.get_child_at_index(i)
            if window is not None and window.get_role() in (Atspi.Role.DIALOG, Atspi.Role.ALERT):
                return window
        return None

    def menu_entries(self, menu):
        entries = []
        for i in range(menu.get_child_count()):
            item = menu.get_child_at_index(i)
            if item is not None and item.get_role() == Atspi.Role.MENU_ITEM \
                    and item.get_state_set().contains(Atspi.StateType.SHOWING):
                entries.append(item)
        return entries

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
                try:
                    if node.get_role() != Atspi.Role.PUSH_BUTTON or node.get_name() != name:
                        continue
                    parent = node.get_parent()
                    if parent is None or parent.get_role() != Atspi.Role.LIST_ITEM:
                        continue
                    if card is None or card in parent.get_name():
                        return node
                except GLib.Error:
                    continue
            return None
        return self.wait_for(f'the card button "{name}"' + (f' of "{card}"' if card else ""), found)

    def press_card_control(self, name, opens):
        button = self.card_control(name)
        if not button.get_state_set().contains(Atspi.StateType.FOCUSABLE):
            raise TimeoutError(f'"{name}" is not focusable')
        self.press(button)
        if opens == "menu":
            menu = self.wait_for(f'the menu of "{name}"', self.popup_menu)
            entries = [item.get_name() for item in self.menu_entries(menu)]
            log(f"check: {name} opens a menu {entries}")
            if not entries:
                raise TimeoutError(f'the menu of "{name}" lists no entries')
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)
            self.wait_for(f'the menu of "{name}" to close', lambda: self.popup_menu() is None)
        else:
            window = self.wait_for(f'the dialog of "{name}"', self.dialog)
            log(f'check: {name} opens the dialog "{window.get_name()}"')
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
        return node.get_name().split("，")[1] if node is not None and "，" in node.get_name() else None

    def card_item(self, title):
        for node in self.nodes():
            try:
                if node.get_role() == Atspi.Role.LIST_ITEM and node.get_name().startswith(title + "，"):
                    return node
            except GLib.Error:
                continue
        return None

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
            box = button.get_extents(Atspi.CoordType.SCREEN)
            subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                            "click", "1"], check=True)
        else:
            self.press(button)
        menu = self.wait_for(f'the menu of "{title}"', self.popup_menu)
        items = [item for item in self.menu_entries(menu) if item.get_name() == entry]
        if not items:
            raise TimeoutError(f'"{entry}" in {[item.get_name() for item in self.menu_entries(menu)]}')
        if pointer:
            box = items[0].get_extents(Atspi.CoordType.SCREEN)
            subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                            "click", "1"], check=True)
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
        row = self.wait_for("a resource card", lambda: self.card_control("编辑资料").get_parent())
        # The dialogs before closed; a window manager gives the window the keyboard back (Xvfb
        # has none).
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=False)
        self.act(row, "SetFocus")
        self.wait_for("the card focused", lambda: self.has_state(row, Atspi.StateType.FOCUSED))
        for key, name in (("Right", "删除资料"), ("Left", "编辑资料")):
            subprocess.run(["xdotool", "key", key], check=True)

            def focused():
                for i in range(row.get_child_count()):
                    button = row.get_child_at_index(i)
                    if button is not None and button.get_name() == name \
                            and self.has_state(button, Atspi.StateType.FOCUSED):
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
            self.wait_for(f'"{title}" focused', lambda: self.has_state(card, Atspi.StateType.FOCUSED))
            subprocess.run(["xdotool", "key", keys], check=True)
            menu = self.wait_for(f"the menu by {keys}", self.popup_menu)
            subprocess.run(["xdotool", "key", "Down"], check=True)

            def focused_entry():
                for item in self.menu_entries(menu):
                    if self.has_state(item, Atspi.StateType.FOCUSED):
                        return item.get_name()
                return None
            entry = self.wait_for(f"an entry focused after Down ({keys})", focused_entry)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            self.wait_for(f"the menu by {keys} to close", lambda: self.popup_menu() is None)
            self.wait_for(f'"{title}" focused again ({keys})', lambda: self.has_state(card, Atspi.StateType.FOCUSED))
            log(f'check: {keys} opens the menu, Down reaches "{entry}", Escape gives the focus back')

    def check_counts(self):
        counts = {}
        for label in ("全部预警", "高优先级", "关联学生"):
            def count(label=label):
                for node in self.nodes():
                    try:
                        if node.get_name() == label and node.get_description().isdigit():
                            return node.get_description()
                    except GLib.Error:
                        continue
                return None
            counts[label] = self.wait_for(f'the count of "{label}"', count)
        log(f"check: supervision counts {counts}")

    def message_rows(self):
        """The showing message rows (rows whose menu opens with ShowMenu), the last one first."""
        rows = []
        for node in self.nodes():  # depth first from the last child: the last row comes first
            try:
                if node.get_role() == Atspi.Role.LIST_ITEM and "ShowMenu" in self.actions_of(node):
                    rows.append(node)
            except GLib.Error:
                continue
        return rows

    @staticmethod
    def unmarked(name):
        return name.replace("已收藏 · ", "")

    def message_row(self, unmarked_name=None):
        """The last showing message row, or the showing row of that message (its name without
        the mark): a marked row grows and a new message moves the rows, so the check follows its
        message, not a place in the list."""
        for row in self.message_rows():
            try:
                if unmarked_name is None or self.unmarked(row.get_name()) == unmarked_name:
                    return row
            except GLib.Error:
                continue
        return None

    def check_message_menu(self):
        row = self.wait_for("a message row with a menu", self.message_row)
        marked = "已收藏" in row.get_name()
        message = self.unmarked(row.get_name())
        for mark in (not marked, marked):
            row = self.wait_for("the message's row", lambda: self.message_row(message))
            self.act(row, "ShowMenu")
            menu = self.wait_for("the message menu", self.popup_menu)
            entries = self.menu_entries(menu)
            names = [item.get_name() for item in entries]
            log(f"check: message menu {names}")
            wanted = "收藏" if mark else "取消收藏"
            if not names or names[0] != wanted or len(names) != 2 or names[1] not in ("转发", "语音转文字"):
                raise TimeoutError(f"the message menu lists {names}")
            self.act(entries[0], "Press")
            self.wait_for("the menu to close", lambda: self.popup_menu() is None)

            def marked_row():
                found = self.message_row(message)
                return found if found is not None and ("已收藏" in found.get_name()) == mark else None
            row = self.wait_for(f'the row {"with" if mark else "without"} "已收藏"', marked_row)
            log(f'check: the row reads "{row.get_name()[:60]}"')

    def check_tree_cards(self):
        self.press_named("架构树", (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON))
        tree = self.wait_for('the canvas "架构树"', lambda: self.find("架构树", (Atspi.Role.CANVAS,)))

        def lines():
            found = []
            for i in range(tree.get_child_count()):
                card = tree.get_child_at_index(i)
                if card is not None and " · " in card.get_description():
                    found.append(f"{card.get_name()}: {card.get_description()}")
            return found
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
        try:
            node.clear_cache()
            actions = [node.get_action_name(i) for i in range(node.get_n_actions())] \
                if "Action" in node.get_interfaces() else []
            print("  " * depth + f"{node.get_role_name()} [{node.get_name()}] {' '.join(actions)}")
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None and child.get_state_set().contains(Atspi.StateType.SHOWING):
                    dump(child, depth + 1)
        except GLib.Error as error:
            print("  " * depth + f"({error.message})")

    dump(app, 0)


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
