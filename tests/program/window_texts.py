"""Prints the texts that a program's windows show, one a line, as assistive technologies read them.

Walks the accessibility tree on the session bus of DBUS_SESSION_BUS_ADDRESS: for each object, its
name and, where it has text, that text. Only what is showing is printed.
"""

import sys

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
STATE_SHOWING = 25


def main():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (address,) = session.call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
        GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(name, path, interface, method, args=None, reply=None):
        try:
            return bus.call_sync(name, path, interface, method, args,
                                 GLib.VariantType(reply) if reply else None,
                                 Gio.DBusCallFlags.NONE, 5000, None).unpack()
        except GLib.Error:
            return None

    def showing(name, path):
        states = call(name, path, ACCESSIBLE, "GetState", None, "(au)")
        if states is None:
            return False
        bits = states[0]
        return len(bits) > 0 and bool(bits[0] & (1 << STATE_SHOWING))

    def walk(name, path, depth):
        if depth > 60:
            return
        if depth > 1 and not showing(name, path):
            return
        label = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", (ACCESSIBLE, "Name")), "(v)")
        if label and label[0]:
            print(label[0])
        text = call(name, path, "org.a11y.atspi.Text", "GetText",
                    GLib.Variant("(ii)", (0, -1)), "(s)")
        if text and text[0] and (not label or text[0] != label[0]):
            print(text[0])
        children = call(name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")
        for child_name, child_path in (children[0] if children else []):
            walk(child_name, child_path, depth + 1)

    root = call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", ACCESSIBLE,
                "GetChildren", None, "(a(so))")
    for name, path in (root[0] if root else []):
        walk(name, path, 1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
