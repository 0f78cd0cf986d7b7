#!/usr/bin/python3
"""A native GTK 4 window that offers files by drag, as a file manager does,
so the Wayland stage can drag them onto the program through the compositor.

    drag_source.py FILE...

Prints a line when its window shows and one per step of the drag.
"""
import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, GObject, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def file_list(paths):
    # What GTK 4 file managers offer: GTK turns the list into text/uri-list,
    # text/plain and the portal's types, in its own order.
    files = Gdk.FileList.new_from_list([Gio.File.new_for_path(path) for path in paths])
    return Gdk.ContentProvider.new_for_value(GObject.Value(Gdk.FileList, files))


def on_activate(app, paths):
    window = Gtk.ApplicationWindow(application=app, title="Drag source")
    window.set_default_size(320, 240)
    label = Gtk.Label(label="\n".join(paths))
    source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
    source.connect("prepare", lambda *_: file_list(paths))
    source.connect("drag-begin", lambda _source, drag: say(f"drag-begin offering {drag.get_formats().to_string()}"))
    source.connect("drag-end", lambda _source, _drag, _delete: say("drag-end"))
    source.connect("drag-cancel", lambda _source, _drag, reason: say(f"drag-cancel {reason.value_nick}"))
    label.add_controller(source)
    window.set_child(label)
    window.present()
    say("shown")


def main():
    app = Gtk.Application(application_id="org.vorlo.tests.DragSource", flags=Gio.ApplicationFlags.NON_UNIQUE)
    app.connect("activate", on_activate, sys.argv[1:])
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())
