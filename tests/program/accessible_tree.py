#!/usr/bin/env python3
"""Prints what a screen reader finds in a running program's windows, as one JSON array.

Usage: accessible_tree.py PROGRAM-NAME [NAME...]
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
answer. Waits up to 30 seconds for the program to appear; exits 1 when it does not, or when a NAME
is not found.

The objects of a page that the web engine draws in a process of its own are walked as the
program's: the page's root and frame, which never say they are showing, are passed through, their
children listed as their parent's.

With --focus, prints only the object that has the keyboard focus, as the walk describes it (its
parent -1), or null when none has it: the first that the whole walk would list as focused or,
when that one holds a focused object of its own (a page's field within the page's view), the
deepest of those, where the keys go. Only the active window's objects can hold the focus, so that
window is looked through first; each object on the way is asked for its states alone, and the look
stops within the focus: a fraction of a walk.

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

import json
import sys
import time

import pyatspi

LIMIT = 20000  # objects; a larger tree is a fault of its own
DEPTH = 80


def find(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(300):
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        time.sleep(0.1)
    return None


def weight(node):
    try:
        attributes = node.queryText().getDefaultAttributes()
    except Exception:  # no text here
        return 0
    for attribute in attributes.split(";"):
        key, _, value = attribute.partition(":")
        if key == "weight" and value.isdigit():
            return int(value)
    return 0


def words(node):
    try:
        return node.queryText().getText(0, -1) or ""
    except Exception:  # no text here
        return ""


def elided(node):
    """Whether the label's words end in an ellipsis: the layout gives some of the characters that
    the ellipsis stands for no box.

    The toolkit also gives no box to any character that follows one of several bytes, nor to a
    space where the words wrap, so only the characters up to the first of those bytes are asked,
    spaces left out: an ellipsis that reaches them is seen. One that stops after it goes unseen.
    """
    try:
        text = node.queryText()
        said = text.getText(0, -1)
        if not said or said[-1].isspace():
            return False
        asked = next((at for at, c in enumerate(said) if ord(c) > 0x7F), len(said) - 1)
        for at in range(asked, -1, -1):
            if said[at].isspace():
                continue
            box = text.getCharacterExtents(at, pyatspi.WINDOW_COORDS)
            if box[2] == 0 and box[3] == 0:
                return True
    except Exception:  # no text here
        return False
    return False


def drawn_width(node):
    """How wide the label's words are drawn, from its first character's left edge to its last's right.

    A label cut short draws its ellipsis in place of the last characters, so its words never reach
    past its box: compared with the width the same words take where they have room, it tells a cut.
    """
    try:
        text = node.queryText()
        count = text.characterCount
        if count == 0:
            return 0
        first = text.getCharacterExtents(0, pyatspi.WINDOW_COORDS)
        last = text.getCharacterExtents(count - 1, pyatspi.WINDOW_COORDS)
    except Exception:  # no text here
        return 0
    return max(0, last[0] + last[2] - first[0])


def key_shortcuts(node):
    """The key shortcuts that a button says, or None when it says none; other objects are not
    asked, which would cost the walk a question each."""
    if not node.getRoleName().endswith("button"):
        return None
    try:
        attributes = node.getAttributes()
    except Exception:  # gone while we looked
        return None
    for attribute in attributes:
        key, _, value = attribute.partition(":")
        if key == "keyshortcuts":
            return value
    return None


def record(node, parent):
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return None
    try:
        extents = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        x, y, width, height = extents.x, extents.y, extents.width, extents.height
    except Exception:
        x, y, width, height = 0, 0, -1, -1
    return {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "text": words(node),
        "parent": parent,
        "x": x,
        "y": y,
        "width": width,
        "height": height,
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "checked": states.contains(pyatspi.STATE_CHECKED),
        "selected": states.contains(pyatspi.STATE_SELECTED),
        "enabled": states.contains(pyatspi.STATE_SENSITIVE),
        "has_popup": states.contains(pyatspi.STATE_HAS_POPUP),
        "controls": -1,
        "expandable": states.contains(pyatspi.STATE_EXPANDABLE),
        "expanded": states.contains(pyatspi.STATE_EXPANDED),
        "key_shortcuts": key_shortcuts(node),
        "weight": weight(node),
        "elided": node.getRoleName() == "label" and elided(node),
        "drawn_width": drawn_width(node) if node.getRoleName() == "label" else 0,
    }


def children(node, count):
    """The first `count` children of the node that can still be had."""
    found = []
    for index in range(count):
        try:
            found.append(node.getChildAtIndex(index))
        except Exception:  # gone while we looked
            pass
    return found


def controlled(node):
    """The objects that the node says it controls, as its popup."""
    try:
        relations = node.getRelationSet()
    except Exception:  # gone while we looked
        return []
    return [
        relation.getTarget(i)
        for relation in relations
        if relation.getRelationType() == pyatspi.RELATION_CONTROLLER_FOR
        for i in range(relation.getNTargets())
    ]


def embedded(node, own):
    """Whether the node belongs to another process than the program's own: the objects of a page
    that the web engine draws in its own process. The page's root and its frame say nothing of
    being shown while what they hold is, so the walk goes on through them."""
    try:
        return node.get_process_id() != own
    except Exception:  # gone while we looked
        return False


def walk(application):
    found = []
    index = {}  # each object listed, to the place of its entry
    openers = []  # the entries that open a popup, with their objects
    own = application.get_process_id()
    stack = [(application.getChildAtIndex(i), -1, 1) for i in range(application.childCount)]
    stack.reverse()
    while stack and len(found) < LIMIT:
        node, parent, depth = stack.pop()
        try:
            entry = record(node, parent) if node is not None else None
            count = node.childCount if entry is not None else 0
            if entry is None and node is not None and depth < DEPTH and embedded(node, own):
                # Not listed, but its children are, as the children of its parent.
                stack.extend((child, parent, depth + 1)
                             for child in reversed(children(node, node.childCount)))
                continue
        except Exception:  # the object went away while we looked
            continue
        if entry is None:
            continue
        found.append(entry)
        here = len(found) - 1
        index[node] = here
        if entry["has_popup"]:
            openers.append((entry, node))
        if depth >= DEPTH:
            continue
        stack.extend((child, here, depth + 1) for child in reversed(children(node, count)))
    for entry, node in openers:
        entry["controls"] = next((index[t] for t in controlled(node) if t in index), -1)
    return found


def active(window):
    try:
        return window.getState().contains(pyatspi.STATE_ACTIVE)
    except Exception:  # gone while we looked
        return False


def focus(application):
    windows = [application.getChildAtIndex(i) for i in range(application.childCount)]
    # The focus is in the window that has the keyboard: it is looked through first.
    windows.sort(key=lambda window: not active(window))
    own = application.get_process_id()
    stack = [(window, 1) for window in reversed(windows)]
    found = None
    while stack:
        node, depth = stack.pop()
        try:
            states = node.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                if not embedded(node, own):
                    continue
            elif states.contains(pyatspi.STATE_FOCUSED):
                # A focused page holds the keys in one of its own objects: the focus is said
                # there, at the deepest focused object.
                found = node
                stack = []
            count = node.childCount if depth < DEPTH else 0
        except Exception:  # the object went away while we looked
            continue
        stack.extend((child, depth + 1) for child in reversed(children(node, count)))
    try:
        return record(found, -1) if found is not None else None
    except Exception:  # it went away while we looked
        return None


def press(application, name):
    stack = [application]
    while stack:
        node = stack.pop()
        try:
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            if node.name != name or not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            if node.getRoleName() == "label":  # its actions copy and select its words
                continue
            actions = node.queryAction()
            # Asked for its first action's name rather than for how many it has: the toolkit
            # answers the count for a widget's own actions with a list that it never frees.
            actions.getName(0)
        except Exception:  # gone while we looked, or nothing to do (none, or a label of that name)
            continue
        actions.doAction(0)
        time.sleep(2)
        return True
    return False


# The events by which words come into sight: typed or set text, a new name, a node shown or added.
SHOWING_EVENTS = (
    "object:text-changed:insert",
    "object:property-change:accessible-name",
    "object:state-changed:showing",
    "object:children-changed:add",
)


def shows(names, seconds):
    from gi.repository import GLib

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
    from gi.repository import GLib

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
            find(program).getAttributes()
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
    only_focus = sys.argv[1] == "--focus"
    name = sys.argv[2] if only_focus else sys.argv[1]
    application = find(name)
    if application is None:
        print(f"no program named {name} on the accessibility bus", file=sys.stderr)
        return 1
    if only_focus:
        print(json.dumps(focus(application)))
        return 0
    for name in sys.argv[2:]:
        if not press(application, name):
            print(f"nothing named {name} to press", file=sys.stderr)
            return 1
    print(json.dumps(walk(application)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
