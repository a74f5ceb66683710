#!/usr/bin/env python3
"""Drives the window on a virtual X display (Xvfb) with real input from outside the program:
xdotool moves the pointer, clicks and types, and files are dragged from a separate GTK 3
program, as from a file manager. What the window shows is read from the report that
zandrel-window-under-x keeps.

    real_input_test.py SCENARIO WINDOW-PROGRAM FIXTURE-FOLDER

Scenarios:
  drop          files with spaces and Chinese characters in their names, dragged onto the
                window, make up the list exactly, in the order of the drag
  busy-window   an emptied format box shows its notice; then, during a slow file, a click in
                the folder box and keys typed there wait for the file to be written, and then
                change the folder of the next file
  drop-during-file  files dragged onto the window during a slow file replace the list only
                once that file is written; the next file is the new list's

Exit status: 0 passed, 1 failed, 77 skipped (no X server can be started, a tool is missing).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
HERE = pathlib.Path(__file__).resolve().parent
SOURCE_MIDDLE = (80, 80)  # inside the drag source's window in the screen's top-left corner


class Failure(Exception):
    pass


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIPPED)


def wait_for(what, condition, timeout=15.0, shown=None):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            seen = f"; saw {shown()}" if shown else ""
            raise Failure(f"timed out waiting for {what}{seen}")
        time.sleep(0.05)


class VirtualDisplay:
    """An Xvfb server on a free display number. -noreset keeps the server from resetting when
    its last client leaves, so a program starting at that moment can still connect."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        try:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", "1280x800x24", "-dpi", "96"],
                pass_fds=[write_end], stderr=subprocess.DEVNULL)
        except OSError as error:
            skip(f"Xvfb cannot be started: {error}")
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.server.kill()
            skip("Xvfb started no display")
        self.name = f":{number}"
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()

    def env(self):
        env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb", GDK_BACKEND="x11")
        env.pop("WAYLAND_DISPLAY", None)
        return env


class Session:
    def __init__(self, display, window_program, slow_file_ms=None):
        self.display = display
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="zandrel-real-input-"))
        self.report_path = self.folder / "report.txt"
        self.processes = []
        command = [window_program, str(self.report_path)]
        if slow_file_ms:
            command.append(str(slow_file_ms))
        self.window = self.start(command)
        wait_for("the window", lambda: self.report().get("at"))

    def start(self, command):
        process = subprocess.Popen(command, env=self.display.env())
        self.processes.append(process)
        return process

    def close(self):
        for process in self.processes:
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def report(self):
        report = {"list": [], "at": {}}
        try:
            text = self.report_path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return report
        for line in text.splitlines():
            key, _, value = line.partition("\t")
            if key == "list":
                report["list"].append(value)
            elif key == "at":
                name, _, place = value.partition("\t")
                report["at"][name] = tuple(int(n) for n in place.split())
            else:
                report[key] = value
        return report

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.display.env(), check=True)

    def visible_window(self, title_pattern):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern],
                              env=self.display.env(), capture_output=True).stdout.strip()

    def click(self, control):
        x, y = self.report()["at"][control]
        self.xdotool("mousemove", x, y, "click", 1)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def drag_files(self, paths, onto):
        source = self.start([sys.executable, str(HERE / "drag_source.py"), *map(str, paths)])
        wait_for("the drag source's window", lambda: self.visible_window("^drag source$"))
        time.sleep(0.3)
        (x0, y0), (x1, y1) = SOURCE_MIDDLE, self.report()["at"][onto]
        self.xdotool("mousemove", x0, y0)
        self.xdotool("mousedown", 1)
        steps = 25
        for step in range(1, steps + 1):
            self.xdotool("mousemove", x0 + (x1 - x0) * step // steps,
                         y0 + (y1 - y0) * step // steps)
            time.sleep(0.03)
        time.sleep(0.3)
        self.xdotool("mouseup", 1)
        return source


def expect(what, seen, expected):
    if seen != expected:
        raise Failure(f"{what}: expected {expected!r}, saw {seen!r}")
    print(f"ok: {what}", flush=True)


def picture_files(fixtures, folder):
    """Copies of fixture pictures under the names people give them."""
    pictures = folder / "假期 照片"
    pictures.mkdir()
    names = {"湖边 日落.jpg": "photo.jpg", "icon file.bmp": "bitmap.bmp", "扫描件.tiff": "scan.tiff"}
    paths = []
    for name, fixture in names.items():
        shutil.copyfile(fixtures / fixture, pictures / name)
        paths.append(pictures / name)
    return paths


def drop_scenario(display, window_program, fixtures):
    session = Session(display, window_program)
    try:
        paths = picture_files(fixtures, session.folder)
        dropped = [paths[2], paths[0], paths[1], paths[0]]
        session.drag_files(dropped, onto="lst1")
        expected = [str(path) for path in dropped]
        wait_for("the dropped files in the list",
                 lambda: session.report()["list"] == expected, timeout=10)
        expect("list after the drop", session.report()["list"], expected)
    finally:
        session.close()


def busy_window_scenario(display, window_program, fixtures):
    slow_file_ms = 4000
    session = Session(display, window_program, slow_file_ms)
    try:
        paths = picture_files(fixtures, session.folder)[:2]
        output = session.folder / "out"
        (output / "sub").mkdir(parents=True)
        session.drag_files(paths, onto="lst1")
        wait_for("the dropped files", lambda: len(session.report()["list"]) == 2)
        session.click("edt1")
        session.type(str(output))

        # An emptied format box: the notice, and nothing written.
        session.click("cbb1")
        session.xdotool("key", "ctrl+a", "BackSpace")
        session.click("btn11")
        wait_for("the notice", lambda: session.visible_window("^提示$"))
        time.sleep(0.3)
        session.xdotool("key", "Return")
        wait_for("the notice to close", lambda: not session.visible_window("^提示$"))
        expect("files written after the notice", sorted(os.listdir(output)), ["sub"])

        session.click("cbb1")
        session.xdotool("key", "ctrl+a")
        session.type(".png")
        before = session.report()["progress"]
        session.click("btn11")
        time.sleep(slow_file_ms / 3000)
        # During the first file: a click in the folder box, End, and "/sub" typed there.
        session.click("edt1")
        session.xdotool("key", "End")
        session.type("/sub")
        time.sleep(slow_file_ms / 3000)
        during = session.report()
        expect("folder during the first file", during["folder"], str(output))
        expect("progress during the first file", during["progress"], before)
        expect("files written during the first file", sorted(os.listdir(output)), ["sub"])

        wait_for("the end of the run",
                 lambda: session.report()["progress"] == "进度:完成100%", timeout=30,
                 shown=session.report)
        expect("folder after the run", session.report()["folder"], str(output / "sub"))
        expect("first file, before the typing", sorted(os.listdir(output)),
               ["sub", "湖边 日落.png"])
        expect("second file, in the folder as typed", os.listdir(output / "sub"),
               ["icon file.png"])
    finally:
        session.close()


def drop_during_file_scenario(display, window_program, fixtures):
    slow_file_ms = 6000
    session = Session(display, window_program, slow_file_ms)
    try:
        paths = picture_files(fixtures, session.folder)
        first_list, second_list = [paths[0], paths[1]], [paths[2], paths[1]]
        output = session.folder / "out"
        output.mkdir()
        first_source = session.drag_files(first_list, onto="lst1")
        wait_for("the first list", lambda: len(session.report()["list"]) == 2)
        first_source.terminate()
        session.click("edt1")
        session.type(str(output))
        session.click("btn11")
        session.drag_files(second_list, onto="lst1")
        time.sleep(0.5)
        expect("list during the first file", session.report()["list"],
               [str(path) for path in first_list])
        expect("files written during the first file", os.listdir(output), [])

        wait_for("the end of the run",
                 lambda: session.report()["progress"] == "进度:完成100%", timeout=30,
                 shown=session.report)
        expect("list after the run", session.report()["list"],
               [str(path) for path in second_list])
        expect("files written: the old list's first, the new list's second",
               sorted(os.listdir(output)), ["icon file.jpg", "湖边 日落.jpg"])
    finally:
        session.close()


SCENARIOS = {"drop": drop_scenario, "busy-window": busy_window_scenario,
             "drop-during-file": drop_during_file_scenario}


def main():
    scenario, window_program, fixtures = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    if subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                       "from gi.repository import Gtk"], capture_output=True).returncode != 0:
        skip("GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) is not installed")
    with VirtualDisplay() as display:
        try:
            SCENARIOS[scenario](display, window_program, fixtures)
        except Failure as failure:
            print(f"FAILED: {failure}", flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
