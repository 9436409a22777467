#!/usr/bin/env python3
"""Prints what a screen reader finds in a running program's windows, as one JSON array.

Usage: accessible_tree.py [--window TITLE] PROGRAM-NAME [NAME...]
       accessible_tree.py --focus PROGRAM-NAME
       accessible_tree.py --shows NAME [NAME...] SECONDS
       accessible_tree.py --watch WORDS PROGRAM-NAME

Walks the program's tree on the accessibility bus and prints, for every object that is showing,
its role, name and description, the words of its text (what a screen reader reads out of a
field), the index of its parent in the array (-1 for a window), its place within its window and
its width and height, whether it can take the keyboard focus and whether it has it, whether it
is checked (a chosen radio button, a ticked check box), whether it opens a popup and, then, the
index of the object it controls (the popup; -1 for none), whether it can expand and is expanded
(an open menu), for a button the key shortcuts it says (null for none), and, for
text, the weight it is drawn in; for a label, whether its words are cut short with an ellipsis.
Each NAME is first pressed, as a screen reader's user would: the first showing object of that
name, other than a label, does its first action, and the walk waits a moment for the window to
answer. With --window, only the windows named TITLE are walked. Waits up to 30 seconds for the
program to appear; exits 1 when it does not, or when a NAME is not found.

The toolkit answers one question with the role, name, description and states of every object it
has made for the bus; the walk takes those from it, and asks the rest (each object's children and
box, its words and their characters' boxes, a button's keys) many questions at a time, so that it
waits for the program a few times in all rather than several times an object.

The objects of a page that the web engine draws in a process of its own are walked as the
program's: the page's root and frame, which never say they are showing, are passed through, their
children listed as their parent's.

With --focus, prints only the object that has the keyboard focus, as the walk describes it (its
parent -1), or null when none has it: the first that the whole walk would list as focused or,
when that one holds a focused object of its own (a page's field within the page's view), the
deepest of those, where the keys go. Only the active window's objects can hold the focus, so that
window is looked through first, and only the focused object is asked more than its states: a
fraction of a walk.

With --shows, prints "watching" once it listens to what the program tells the accessibility bus,
then waits up to SECONDS for an object named NAME to come into sight, or for a text to take those
words, and with several NAMEs for each in turn: exits 0 when they did, 2 when the time passed
first. It hears of each change as the windows
make it instead of walking them, so a notice that shows for a few seconds is seen even where one
walk takes longer.

With --watch, prints "watching" once it listens, as --shows does, then "seen: " and the name or
text each time one that holds WORDS comes into sight, until it is stopped: a test that must never
see the words looks at what it printed. On SIGUSR1 it prints "mark" once it has heard everything
the program told the bus before then, so that what it printed by then holds all of that.
"""

import collections
import json
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

LIMIT = 20000  # objects; a larger tree is a fault of its own
DEPTH = 80

ACCESSIBLE = "org.a11y.atspi.Accessible"
ACTION = "org.a11y.atspi.Action"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
PROPERTIES = "org.freedesktop.DBus.Properties"
ROOT = "/org/a11y/atspi/accessible/root"
NULL = "/org/a11y/atspi/null"
WINDOW_COORDS = int(Atspi.CoordType.WINDOW)


def state(name):
    return int(getattr(Atspi.StateType, name))


SHOWING = state("SHOWING")


class Bus:
    """The accessibility bus, asked many questions at once.

    Each question is sent without waiting for the answers to those before it, up to WINDOW at a
    time, and its answer (None for an error: an object gone while we looked, an interface it lacks)
    is handed to its callback, which may ask more. A walk then waits for the program once for each
    round of questions that hang on earlier answers, not once for each question: on a busy machine
    each wait is what costs.
    """

    WINDOW = 256

    def __init__(self):
        address = os.environ.get("AT_SPI_BUS_ADDRESS")
        if not address:
            session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            address = session.call_sync(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.waiting = collections.deque()
        self.asked = 0
        self.loop = GLib.MainLoop()

    def ask(self, ref, interface, method, arguments, answered):
        """Asks the object `ref`, a (bus name, path) pair, and hands the answer's values, a tuple,
        to `answered`."""
        self.waiting.append((ref, interface, method, arguments, answered))
        self.send()

    def send(self):
        while self.waiting and self.asked < self.WINDOW:
            (name, path), interface, method, arguments, answered = self.waiting.popleft()
            self.asked += 1
            self.connection.call(name, path, interface, method, arguments, None,
                                 Gio.DBusCallFlags.NONE, -1, None, self.answer, answered)

    def answer(self, connection, result, answered):
        self.asked -= 1
        try:
            values = connection.call_finish(result).unpack()
        except GLib.Error:
            values = None
        try:
            answered(values)
        finally:
            self.send()
            if not self.asked and not self.waiting:
                self.loop.quit()

    def settle(self):
        """Waits until every question asked, and every one asked by their callbacks, is answered."""
        if self.asked or self.waiting:
            self.loop.run()

    def get(self, ref, interface, method, arguments=None):
        """One question, answered before it returns; None for an error."""
        got = []
        self.ask(ref, interface, method, arguments, got.append)
        self.settle()
        return got[0]


def reference(pair):
    """An object as the bus names it, or None for the null object."""
    name, path = pair
    return None if path == NULL or not name else (name, path)


class Node:
    """What the walk knows of one object: its states as a bit mask, role, name, description,
    interfaces and children, each None until asked, and whether the asking failed (`gone`)."""

    __slots__ = ("states", "role", "name", "description", "interfaces", "children", "gone")

    def __init__(self):
        self.states = self.role = self.name = self.description = None
        self.interfaces = self.children = None
        self.gone = False

    def showing(self):
        return self.states is not None and self.has(SHOWING)

    def has(self, flag):
        return bool(self.states >> flag & 1)


def mask(states):
    return states[0] | states[1] << 32 if len(states) > 1 else states[0] if states else 0


class Tree:
    """The program's objects as far as a walk goes: from its windows down through every object
    that is showing, and through the objects of another process that are not (a page's root and
    frame); with `everything`, through all of them.

    The toolkit hands over, in one answer, the role, name, description, states and interfaces
    of each object it has made for the bus; those are taken from it, each of those objects is
    asked for its children, all at once, and only an object that the answer leaves out is asked
    for the rest. The questions of each round go out together.
    """

    def __init__(self, bus, application, everything=False, window=None):
        self.bus = bus
        self.application = application
        self.everything = everything
        self.window = window
        self.nodes = {}
        self.depths = {}
        self.processes = {}  # bus name to process id, None where it could not be had
        self.waiting = {}  # bus name to what waits for its process id
        self.made = self.made_by(application[0])
        self.windows = []
        self.process(application[0], lambda: None)
        # The children come from the objects themselves, all asked in one round: the answer
        # still places an object where it was when a page that held it gave way to another.
        for path, (_, children) in self.made.items():
            bus.ask((application[0], path), ACCESSIBLE, "GetChildren", None,
                    self.filling(children))
        bus.ask(application, ACCESSIBLE, "GetChildren", None, self.found_windows)
        bus.settle()

    def made_by(self, name):
        """The objects that the toolkit of bus name `name` lists in one answer, by path, each
        with a list for its children, to be filled; empty when it gives no such answer."""
        items = self.bus.get((name, "/org/a11y/atspi/cache"), "org.a11y.atspi.Cache", "GetItems")
        if items is None:
            return {}
        made = {}
        for item in items[0]:
            (_, path), _, _, _, _, interfaces, name_, role, description, states = item
            made[path] = ((interfaces, name_, role, description, mask(states)), [])
        return made

    @staticmethod
    def filling(children):
        """What fills the list with the children an object answers; none for an error."""

        def answered(values):
            if values is not None:
                children.extend(reference(pair) for pair in values[0])

        return answered

    def process(self, name, then):
        """Calls `then` once the process of bus name `name` is known (or cannot be)."""
        if name in self.processes:
            then()
            return
        waiting = self.waiting.get(name)
        if waiting is not None:
            waiting.append(then)
            return
        waiting = self.waiting[name] = [then]

        def answered(values):
            self.processes[name] = values[0] if values is not None else None
            for then in waiting:
                then()

        self.bus.ask(("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), answered)

    def embedded(self, ref):
        """Whether the object belongs to another process than the program's own."""
        own = self.processes.get(self.application[0])
        theirs = self.processes.get(ref[0])
        return own is not None and theirs is not None and theirs != own

    def found_windows(self, values):
        if values is None:
            return
        self.windows = [reference(pair) for pair in values[0]]
        for ref in self.windows:
            self.learn(ref, 1)

    def learn(self, ref, depth):
        if ref is None or ref in self.nodes:
            return
        node = self.nodes[ref] = Node()
        self.depths[ref] = depth
        made = self.made.get(ref[1]) if ref[0] == self.application[0] else None
        if made is not None:
            (interfaces, name, role, description, states), children = made
            node.states, node.role, node.name, node.description = states, role, name, description
            node.interfaces = set(interfaces)
            node.children = children
            self.known(ref)
            return
        # Its states, role, name and description, its interfaces, its children, and the
        # processes of its bus name and of the program's, which tell whether the walk passes
        # through it. The children are asked with the rest, though the walk may not go below it,
        # so that a level of a page costs one round of questions.
        waiting = [7]

        def one_more():
            waiting[0] -= 1
            if waiting[0] == 0:
                self.known(ref)

        def states(values):
            node.gone = values is None
            node.states = mask(values[0]) if values is not None else None
            one_more()

        def role(values):
            node.role = values[0] if values is not None else None
            one_more()

        def properties(values):
            if values is not None:
                node.name = values[0].get("Name")
                node.description = values[0].get("Description")
            one_more()

        def interfaces(values):
            node.interfaces = set(values[0]) if values is not None else set()
            one_more()

        def children(values):
            node.children = [reference(pair) for pair in values[0]] if values is not None else []
            one_more()

        self.process(ref[0], one_more)
        self.process(self.application[0], one_more)
        self.bus.ask(ref, ACCESSIBLE, "GetState", None, states)
        self.bus.ask(ref, ACCESSIBLE, "GetRole", None, role)
        self.bus.ask(ref, PROPERTIES, "GetAll", GLib.Variant("(s)", (ACCESSIBLE,)), properties)
        self.bus.ask(ref, ACCESSIBLE, "GetInterfaces", None, interfaces)
        self.bus.ask(ref, ACCESSIBLE, "GetChildren", None, children)

    def known(self, ref):
        """Goes on below an object whose states are known, where the walk goes."""
        node = self.nodes[ref]
        depth = self.depths[ref]
        if node.gone:
            return
        if not self.everything and (
                depth >= DEPTH or not (node.showing() or self.embedded(ref))):
            return
        if depth == 1 and not self.walked(ref):
            return
        if node.children is not None:
            for child in node.children:
                self.learn(child, depth + 1)
            return

        def answered(values):
            node.children = [reference(pair) for pair in values[0]] if values is not None else []
            for child in node.children:
                self.learn(child, depth + 1)

        self.bus.ask(ref, ACCESSIBLE, "GetChildren", None, answered)

    def walked(self, window):
        """Whether the walk goes into the window: the one it names, or any."""
        return self.window is None or self.nodes[window].name == self.window

    def node(self, ref):
        node = self.nodes.get(ref) if ref is not None else None
        return None if node is None or node.gone else node


def role_name(role):
    try:
        return Atspi.role_get_name(Atspi.Role(role)) or ""
    except (TypeError, ValueError):  # no role of ours
        return ""


def weight(attributes):
    """The weight that the text's default attributes give, or 0."""
    for key, value in attributes.items():
        if key == "weight" and value.isdigit():
            return int(value)
    return 0


def elided(said, boxes):
    """Whether the label's words end in an ellipsis: the layout gives some of the characters that
    the ellipsis stands for no box (each character's box by its place, None where it could not be
    had).

    The toolkit also gives no box to any character that follows one of several bytes, nor to a
    space where the words wrap, so only the characters up to the first of those bytes are asked,
    spaces left out: an ellipsis that reaches them is seen. One that stops after it goes unseen.
    """
    if not said or said[-1].isspace():
        return False
    for at in range(asked_up_to(said), -1, -1):
        if said[at].isspace():
            continue
        box = boxes.get(at)
        if box is None:
            return False
        if box[2] == 0 and box[3] == 0:
            return True
    return False


def asked_up_to(said):
    return next((at for at, c in enumerate(said) if ord(c) > 0x7F), len(said) - 1)


def drawn_width(count, boxes):
    """How wide the label's words are drawn, from its first character's left edge to its last's
    right, of its `count` characters.

    A label cut short draws its ellipsis in place of the last characters, so its words never reach
    past its box: compared with the width the same words take where they have room, it tells a cut.
    """
    if not count:
        return 0
    first, last = boxes.get(0), boxes.get(count - 1)
    if first is None or last is None:
        return 0
    return max(0, last[0] + last[2] - first[0])


def describe(bus, tree, ref, parent, entries):
    """Asks what the entry of a showing object holds beyond its node, and puts the entry in
    `entries` under `ref` once the answers are in."""
    node = tree.node(ref)
    role = role_name(node.role)
    entry = {
        "role": role,
        "name": node.name or "",
        "description": node.description or "",
        "text": "",
        "parent": parent,
        "x": 0,
        "y": 0,
        "width": -1,
        "height": -1,
        "focusable": node.has(state("FOCUSABLE")),
        "focused": node.has(state("FOCUSED")),
        "checked": node.has(state("CHECKED")),
        "selected": node.has(state("SELECTED")),
        "enabled": node.has(state("SENSITIVE")),
        "has_popup": node.has(state("HAS_POPUP")),
        "controls": -1,
        "expandable": node.has(state("EXPANDABLE")),
        "expanded": node.has(state("EXPANDED")),
        "key_shortcuts": None,
        "weight": 0,
        "elided": False,
        "drawn_width": 0,
    }
    entries[ref] = entry
    label = role == "label"
    coordinates = GLib.Variant("(u)", (WINDOW_COORDS,))

    def extents(values):
        if values is not None:
            entry["x"], entry["y"], entry["width"], entry["height"] = values[0]

    if COMPONENT in node.interfaces:
        bus.ask(ref, COMPONENT, "GetExtents", coordinates, extents)
    if role.endswith("button"):
        def attributes(values):
            if values is not None:
                entry["key_shortcuts"] = values[0].get("keyshortcuts")

        bus.ask(ref, ACCESSIBLE, "GetAttributes", None, attributes)
    if entry["has_popup"]:
        def relations(values):
            entry["relations"] = values[0] if values is not None else []

        bus.ask(ref, ACCESSIBLE, "GetRelationSet", None, relations)
    if TEXT not in node.interfaces:
        return

    def defaults(values):
        if values is not None:
            entry["weight"] = weight(values[0])

    bus.ask(ref, TEXT, "GetDefaultAttributes", None, defaults)
    said = {}

    def text(values):
        said["text"] = values[0] if values is not None else None
        entry["text"] = said["text"] or ""
        if label:
            measure()

    bus.ask(ref, TEXT, "GetText", GLib.Variant("(ii)", (0, -1)), text)
    if not label:
        return

    def count(values):
        said["count"] = values[0] if values is not None else None
        measure()

    bus.ask(ref, PROPERTIES, "Get", GLib.Variant("(ss)", (TEXT, "CharacterCount")), count)

    def measure():
        """Once the words and their count are in, asks for the boxes of the characters that
        tell a cut and the drawn width."""
        if "text" not in said or "count" not in said:
            return
        words, characters = said["text"], said["count"]
        places = set()
        if words and not words[-1].isspace():
            places.update(at for at in range(asked_up_to(words) + 1) if not words[at].isspace())
        if characters:
            places.update((0, characters - 1))
        boxes = {}
        waiting = [len(places)]

        def box(at):
            def answered(values):
                if values is not None:
                    boxes[at] = values
                waiting[0] -= 1
                if waiting[0] == 0:
                    entry["elided"] = elided(words, boxes)
                    entry["drawn_width"] = drawn_width(characters, boxes)

            return answered

        for at in places:
            bus.ask(ref, TEXT, "GetCharacterExtents", GLib.Variant("(iu)", (at, WINDOW_COORDS)),
                    box(at))


def walk(bus, tree):
    """The entries of every object that is showing, in the order of a walk from the windows down,
    each object before its children."""
    listed = []  # (object, parent's place) in the walk's order
    windows = [ref for ref in tree.windows if tree.node(ref) is not None and tree.walked(ref)]
    stack = [(ref, -1, 1) for ref in reversed(windows)]
    while stack and len(listed) < LIMIT:
        ref, parent, depth = stack.pop()
        node = tree.node(ref)
        if node is None:
            continue
        if not node.showing():
            if depth < DEPTH and tree.embedded(ref):
                # Not listed, but its children are, as the children of its parent.
                stack.extend((child, parent, depth + 1) for child in reversed(node.children))
            continue
        if node.role is None or node.name is None:
            continue  # gone while we looked
        listed.append((ref, parent))
        if depth < DEPTH:
            here = len(listed) - 1
            stack.extend((child, here, depth + 1) for child in reversed(node.children))
    entries = {}
    for ref, parent in listed:
        describe(bus, tree, ref, parent, entries)
    bus.settle()
    index = {ref: at for at, (ref, _) in enumerate(listed)}
    found = [entries[ref] for ref, _ in listed]
    controller = int(Atspi.RelationType.CONTROLLER_FOR)
    for entry in found:
        relations = entry.pop("relations", ())
        targets = (reference(target) for kind, targets in relations if kind == controller
                   for target in targets)
        entry["controls"] = next((index[t] for t in targets if t in index), -1)
    return found


def focus(bus, tree):
    """The entry of the object that has the keyboard focus (its parent -1), or None."""
    active = state("ACTIVE")
    # The focus is in the window that has the keyboard: it is looked through first.
    windows = sorted(tree.windows,
                     key=lambda ref: not (tree.node(ref) is not None and tree.node(ref).has(active)))
    stack = [(ref, 1) for ref in reversed(windows)]
    found = None
    while stack:
        ref, depth = stack.pop()
        node = tree.node(ref)
        if node is None:
            continue
        if not node.showing():
            if not tree.embedded(ref):
                continue
        elif node.has(state("FOCUSED")):
            # A focused page holds the keys in one of its own objects: the focus is said there,
            # at the deepest focused object.
            found = ref
            stack = []
        if depth < DEPTH:
            stack.extend((child, depth + 1) for child in reversed(node.children))
    if found is None:
        return None
    entries = {}
    describe(bus, tree, found, -1, entries)
    bus.settle()
    entries[found].pop("relations", None)
    return entries[found]


def press(bus, tree, name):
    """Does the first action of the first showing object named `name` other than a label, looked
    for from the last window's last object back, and waits a moment for the window to answer;
    whether there was one."""
    stack = list(tree.windows)
    while stack:
        ref = stack.pop()
        node = tree.node(ref)
        if node is None:
            continue
        stack.extend(node.children or ())
        if node.name != name or not node.showing() or role_name(node.role) == "label":
            continue  # a label's actions copy and select its words
        # Asked for its first action's name rather than for how many it has: the toolkit
        # answers the count for a widget's own actions with a list that it never frees.
        if ACTION not in node.interfaces or bus.get(ref, ACTION, "GetName",
                                                    GLib.Variant("(i)", (0,))) is None:
            continue
        bus.get(ref, ACTION, "DoAction", GLib.Variant("(i)", (0,)))
        time.sleep(2)
        return True
    return False


def find(bus, name):
    """The program of that name on the bus, waiting up to 30 seconds for it; None when it never
    came."""
    registry = ("org.a11y.atspi.Registry", ROOT)
    for _ in range(300):
        applications = bus.get(registry, ACCESSIBLE, "GetChildren")
        for ref in map(reference, applications[0] if applications else ()):
            said = bus.get(ref, PROPERTIES, "Get", GLib.Variant("(ss)", (ACCESSIBLE, "Name")))
            if said is not None and said[0] == name:
                return ref
        time.sleep(0.1)
    return None


# The events by which words come into sight: typed or set text, a new name, a node shown or added.
SHOWING_EVENTS = (
    "object:text-changed:insert",
    "object:property-change:accessible-name",
    "object:state-changed:showing",
    "object:children-changed:add",
)


def shows(names, seconds):
    import pyatspi

    seen = []

    def named(node, name, below):
        """Whether the node, or one of its own down to `below` levels, is named `name`."""
        try:
            if node is None:
                return False
            if node.name == name:
                return True
            return below > 0 and any(
                named(node.getChildAtIndex(i), name, below - 1) for i in range(node.childCount)
            )
        except Exception:  # gone already, or no object at all
            return False

    def heard(event):
        name = names[len(seen)]
        data = event.any_data
        # What comes into sight is often a box around the words.
        if (data == name if isinstance(data, str) else named(data, name, 8)) or named(
            event.source, name, 0
        ):
            seen.append(name)
            if len(seen) == len(names):
                pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(heard, *SHOWING_EVENTS)
    print("watching", flush=True)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0 if len(seen) == len(names) else 2


def watch(words, program):
    import pyatspi

    def registered():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == program:
                return application
        return None

    def holding(node, below):
        """The name of the node, or of one of its own down to `below` levels, that holds the words."""
        try:
            if node is None:
                return None
            if words in node.name:
                return node.name
            for i in range(node.childCount if below > 0 else 0):
                found = holding(node.getChildAtIndex(i), below - 1)
                if found is not None:
                    return found
        except Exception:  # gone already, or no object at all
            pass
        return None

    def heard(event):
        data = event.any_data
        found = data if isinstance(data, str) and words in data else None
        if found is None and not isinstance(data, str):
            found = holding(data, 8)
        if found is None:
            found = holding(event.source, 0)
        if found is not None:
            print(f"seen: {found}", flush=True)

    def mark():
        # The program answers a call of ours after every event it sent before it, and those are
        # handled ahead of anything less urgent than them: "mark" is printed after all of them.
        try:
            registered().getAttributes()
        except Exception:  # its answer may be an error; it still comes after the events
            pass
        GLib.idle_add(lambda: print("mark", flush=True) or False, priority=GLib.PRIORITY_LOW)
        return True

    pyatspi.Registry.registerEventListener(heard, *SHOWING_EVENTS)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: pyatspi.Registry.stop() or False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 10, mark)
    print("watching", flush=True)
    # Without the registry's own idle callback, which would always come before the mark.
    pyatspi.Registry.start(gil=False)
    return 0


def main():
    if sys.argv[1] == "--watch":
        return watch(sys.argv[2], sys.argv[3])
    if sys.argv[1] == "--shows":
        return shows(sys.argv[2:-1], float(sys.argv[-1]))
    window = None
    if sys.argv[1] == "--window":
        window = sys.argv[2]
        del sys.argv[1:3]
    only_focus = sys.argv[1] == "--focus"
    name = sys.argv[2] if only_focus else sys.argv[1]
    bus = Bus()
    application = find(bus, name)
    if application is None:
        print(f"no program named {name} on the accessibility bus", file=sys.stderr)
        return 1
    if only_focus:
        print(json.dumps(focus(bus, Tree(bus, application))))
        return 0
    for name in sys.argv[2:]:
        if not press(bus, Tree(bus, application, everything=True), name):
            print(f"nothing named {name} to press", file=sys.stderr)
            return 1
    print(json.dumps(walk(bus, Tree(bus, application, window=window))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
