#!/usr/bin/env python3
"""A GTK 3 drag source, as file managers are: a window in the top-left corner of the screen
that offers the given files as text/uri-list when dragged from.

    drag_source.py FILE...
"""
import pathlib
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

SIZE = 160


def main():
    uris = [pathlib.Path(path).absolute().as_uri() for path in sys.argv[1:]]
    window = Gtk.Window(title="drag source")
    window.move(0, 0)
    window.set_default_size(SIZE, SIZE)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                         [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    area.connect("drag-data-get", lambda _w, _c, selection, _i, _t: selection.set_uris(uris))
    window.add(area)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
