#!/usr/bin/env python3
"""Drives the window on a virtual X display (Xvfb) with real input from outside the program:
xdotool moves the pointer, clicks and types, and files are dragged from a separate GTK 3
program, as from a file manager. What the window shows is read from the report that
zandrel-window-under-x keeps.

    real_input_test.py [--wine] SCENARIO WINDOW-PROGRAM FIXTURE-FOLDER

--wine: WINDOW-PROGRAM is the Windows build's zandrel-window-under-x.exe, started under Wine
(scripts/windows/wine, in the Wine prefix wine-window in $ZANDREL_WINE_PREFIXES, else in
$ZANDREL_WINDOWS_CACHE, made on first use)
with Debian's fonts standing in for the three Chinese faces; the window sees the files as
Windows paths (Z:\...), which winepath gives.

Scenarios:
  drop          files with spaces and Chinese characters in their names, dragged onto the
                window, make up the list exactly, in the order of the drag
  busy-window   an emptied format box shows its notice; then, during a slow file, a click in
                the folder box and keys typed there wait for the file to be written, and then
                change the folder of the next file
  drop-during-file  files dragged onto the window during a slow file replace the list only
                once that file is written; the next file is the new list's
  open-and-convert  a picture chosen in the open dialog by typing its path, a folder chosen in
                the folder dialog the same way, converted to PNG; the written file has the
                source's pixels (both read by Pillow)
  every-format  pictures of each kind the window reads (JPEG, PNG, BMP, GIF, TIFF, WebP), dragged
                onto the window and converted to PNG: each written file has its source's pixels
                (both read by Pillow). The window decodes pictures itself: under Wine its program
                has none of Qt's picture reader plugins beside it, as the package has none
  high-dpi      (--wine only) with Wine's screen set to 192 dpi (in a Wine prefix of its own),
                the window comes up twice as large, and no text is cut; REAL_INPUT_SCREENSHOT
                names a file for a picture of it

Exit status: 0 passed, 1 failed, 77 skipped (no X server can be started, a tool is missing).
"""
import ctypes
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

CAPTION = "Zandrel图片批量转换工具"

SKIPPED = 77
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[2]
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


class SpareKeys:
    """Keys of the display's keyboard bound, for good, to characters it has no key for (Chinese),
    and pressed through the XTEST extension as xdotool presses keys. xdotool binds such a
    character to a spare key for the moment of one press and then undoes the binding; a program
    that reads the press only after that drops the character. Bound before the press and left
    bound, the character reaches the program whenever it reads the press: the server hands each
    program the change of binding before the press."""

    UNICODE_KEYSYM = 0x01000000

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        self.x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                                 ctypes.POINTER(ctypes.c_int)]
        self.x11.XChangeKeyboardMapping.argtypes = [
            ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong),
            ctypes.c_int]
        self.display = ctypes.c_void_p(self.x11.XOpenDisplay(display_name.encode()))
        if not self.display:
            raise Failure(f"cannot open the display {display_name}")
        self.keys = {}
        self.spare = self.unbound_keycodes()

    def unbound_keycodes(self):
        lowest, highest = ctypes.c_int(), ctypes.c_int()
        self.x11.XDisplayKeycodes(self.display, ctypes.byref(lowest), ctypes.byref(highest))
        count = highest.value - lowest.value + 1
        per_key = ctypes.c_int()
        mapping = self.x11.XGetKeyboardMapping(self.display, lowest.value, count,
                                               ctypes.byref(per_key))
        self.per_key = per_key.value
        unbound = [lowest.value + key for key in range(count)
                   if not any(mapping[key * self.per_key:(key + 1) * self.per_key])]
        self.x11.XFree(mapping)
        return unbound

    def bind(self, characters):
        for character in characters:
            if character.isascii() or character in self.keys:
                continue
            if not self.spare:
                raise Failure(f"no spare key left on the keyboard for {character!r}")
            keycode = self.keys[character] = self.spare.pop()
            symbols = (ctypes.c_ulong * self.per_key)(
                *[self.UNICODE_KEYSYM + ord(character)] * self.per_key)
            self.x11.XChangeKeyboardMapping(self.display, keycode, self.per_key, symbols, 1)
        self.x11.XSync(self.display, False)

    def press(self, character):
        self.bind(character)
        keycode = self.keys[character]
        self.xtest.XTestFakeKeyEvent(self.display, keycode, True, 0)
        self.xtest.XTestFakeKeyEvent(self.display, keycode, False, 0)
        self.x11.XSync(self.display, False)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class LinuxHost:
    """The window program run as it is, seeing the files under their own paths."""

    binds_spare_keys = True

    def __init__(self, program):
        self.program = program

    def prepare(self, display):
        pass

    def command(self, arguments):
        return [self.program, *arguments]

    def env(self, display):
        return display.env()

    def paths(self, paths):
        return [str(path) for path in paths]

    def typable(self, name, _plain_name):
        return name

    def finish(self, display):
        pass


class WineHost:
    """The Windows build run under Wine as on a Chinese desktop (Wine's user locale follows LANG),
    with Debian's fonts standing in for the three Chinese faces, at DPI (Wine's LogPixels).

    Its Wine prefix is its own, made on first use: Wine's desktop process, which the first
    program of a wineserver starts, decides the display driver of every program after it, and
    the Windows test suites run in another prefix without any X display. The Windows tests of
    one run make their prefixes in a folder of that run's own ($ZANDREL_WINE_PREFIXES)."""

    WINE_RUN = ROOT / "scripts" / "windows" / "wine"
    binds_spare_keys = False

    def __init__(self, program, dpi=96):
        self.program = program
        self.dpi = dpi
        folder = os.environ.get("ZANDREL_WINE_PREFIXES") or os.environ.get(
            "ZANDREL_WINDOWS_CACHE", "/var/cache/zandrel")
        self.prefix = pathlib.Path(folder) / ("wine-window" if dpi == 96 else f"wine-window-{dpi}dpi")

    def env(self, display):
        env = dict(display.env(), LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8",
                   WINEPREFIX=str(self.prefix))
        env.pop("QT_QPA_PLATFORM")
        return env

    def wine(self, display, *arguments):
        """What the Windows program prints: winepath's paths are UTF-8, the console's texts are
        in the Chinese code page."""
        return subprocess.run([str(self.WINE_RUN), *map(str, arguments)], env=self.env(display),
                              check=True, capture_output=True).stdout

    def prepare(self, display):
        self.display = display
        subprocess.run([str(ROOT / "tests" / "windows" / "wine-chinese-fonts")],
                       env=self.env(display), check=True)
        self.wine(display, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                  "/t", "REG_DWORD", "/d", self.dpi, "/f")

    def command(self, arguments):
        return [str(self.WINE_RUN), self.program, *arguments]

    def typable(self, _name, plain_name):
        """A name without Chinese, for a path to be typed: Wine drops now and then a Chinese
        character that xdotool types while the machine is busy, and takes none from a key bound
        for good (see SpareKeys)."""
        return plain_name

    def paths(self, paths):
        """The paths as the Windows program sees them (Z:\\...), as winepath translates them."""
        paths = list(paths)
        if not paths:
            return []
        return self.wine(self.display, "winepath", "-w", *paths).decode().splitlines()

    def finish(self, display):
        # Wine's desktop process lives on this display until its wineserver ends: wait for that,
        # so that the next scenario's programs get a desktop on their own display.
        subprocess.run(["wineserver", "-w"], env=self.env(display))


class Session:
    def __init__(self, display, host, slow_file_ms=None):
        self.display = display
        self.host = host
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="zandrel-real-input-"))
        self.report_path = self.folder / "report.txt"
        self.processes = []
        self.spare_keys = SpareKeys(display.name) if host.binds_spare_keys else None
        host.prepare(display)
        arguments = host.paths([self.report_path])
        if slow_file_ms:
            arguments.append(str(slow_file_ms))
        self.window = self.start(host.command(arguments))
        try:
            wait_for("the window", lambda: self.report().get("at"), timeout=60)
        except Failure:
            self.close()
            raise

    def start(self, command):
        process = subprocess.Popen(command, env=self.host.env(self.display))
        self.processes.append(process)
        return process

    def close(self):
        for process in self.processes:
            process.terminate()
            process.wait()
        self.host.finish(self.display)
        if self.spare_keys:
            self.spare_keys.close()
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
            elif key == "cut":
                report.setdefault("cut", []).append(value)
            else:
                report[key] = value
        return report

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.display.env(), check=True)

    def visible_window(self, title_pattern):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern],
                              env=self.display.env(), capture_output=True).stdout.strip()

    def visible_windows(self):
        return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                                  env=self.display.env(), capture_output=True,
                                  encoding="utf-8").stdout.split())

    def window_name(self, window):
        return subprocess.run(["xdotool", "getwindowname", window], env=self.display.env(),
                              capture_output=True, encoding="utf-8").stdout.strip()

    def window_size(self, window):
        lines = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               env=self.display.env(), capture_output=True, check=True,
                               encoding="utf-8").stdout.splitlines()
        geometry = dict(line.split("=", 1) for line in lines)
        return int(geometry["WIDTH"]), int(geometry["HEIGHT"])

    def choose_in_dialog(self, button, path):
        """Clicks BUTTON, and in the dialog it opens types PATH and Return, as a person does."""
        before = self.visible_windows()
        self.click(button)
        dialog = wait_for(f"the dialog of {button}",
                          lambda: next(iter(self.visible_windows() - before), None))
        print(f"the dialog of {button}: {self.window_name(dialog)}", flush=True)
        time.sleep(1)  # the dialog lists its folder before it reads keys
        self.xdotool("windowfocus", "--sync", dialog)
        self.type(path)
        self.xdotool("key", "Return")
        wait_for(f"the dialog of {button} to close", lambda: dialog not in self.visible_windows(),
                 timeout=10)

    def choose_format(self, extension):
        """Types EXTENSION in the format box, over what it holds."""
        self.click("cbb1")
        self.xdotool("key", "ctrl+a")
        self.type(extension)

    def wait_for_the_end(self):
        wait_for("the end of the run", lambda: self.report()["progress"] == "进度:完成100%",
                 timeout=30, shown=self.report)

    def click(self, control):
        x, y = self.report()["at"][control]
        self.xdotool("mousemove", x, y, "click", 1)

    def type(self, text):
        for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            if run.isascii():
                self.xdotool("type", "--delay", 30, run)
            elif self.spare_keys:
                self.spare_keys.press(run)
                time.sleep(0.03)
            else:
                # Wine takes no character from a key bound for good; xdotool's binding for the
                # moment it does take, one character at a time with a pause.
                self.xdotool("type", "--delay", 100, run)
                time.sleep(0.1)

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


def drop_scenario(display, host, fixtures):
    session = Session(display, host)
    try:
        paths = picture_files(fixtures, session.folder)
        dropped = [paths[2], paths[0], paths[1], paths[0]]
        session.drag_files(dropped, onto="lst1")
        expected = host.paths(dropped)
        wait_for("the dropped files in the list",
                 lambda: session.report()["list"] == expected, timeout=10)
        expect("list after the drop", session.report()["list"], expected)
    finally:
        session.close()


def busy_window_scenario(display, host, fixtures):
    slow_file_ms = 4000
    session = Session(display, host, slow_file_ms)
    try:
        paths = picture_files(fixtures, session.folder)[:2]
        output = session.folder / "out"
        (output / "sub").mkdir(parents=True)
        session.drag_files(paths, onto="lst1")
        wait_for("the dropped files", lambda: len(session.report()["list"]) == 2)
        [output_seen] = host.paths([output])
        session.click("edt1")
        session.type(output_seen)

        # An emptied format box: the notice, and nothing written.
        session.click("cbb1")
        session.xdotool("key", "ctrl+a", "BackSpace")
        session.click("btn11")
        wait_for("the notice", lambda: session.visible_window("^提示$"))
        time.sleep(0.3)
        session.xdotool("key", "Return")
        wait_for("the notice to close", lambda: not session.visible_window("^提示$"))
        expect("files written after the notice", sorted(os.listdir(output)), ["sub"])

        session.choose_format(".png")
        before = session.report()["progress"]
        session.click("btn11")
        time.sleep(slow_file_ms / 3000)
        # During the first file: a click in the folder box, End, and "/sub" typed there.
        session.click("edt1")
        session.xdotool("key", "End")
        session.type("/sub")  # "/" is a separator to the window on Windows too
        time.sleep(slow_file_ms / 3000)
        during = session.report()
        expect("folder during the first file", during["folder"], output_seen)
        expect("progress during the first file", during["progress"], before)
        expect("files written during the first file", sorted(os.listdir(output)), ["sub"])

        session.wait_for_the_end()
        expect("folder after the run", session.report()["folder"], output_seen + "/sub")
        expect("first file, before the typing", sorted(os.listdir(output)),
               ["sub", "湖边 日落.png"])
        expect("second file, in the folder as typed", os.listdir(output / "sub"),
               ["icon file.png"])
    finally:
        session.close()


def drop_during_file_scenario(display, host, fixtures):
    slow_file_ms = 6000
    session = Session(display, host, slow_file_ms)
    try:
        paths = picture_files(fixtures, session.folder)
        first_list, second_list = [paths[0], paths[1]], [paths[2], paths[1]]
        output = session.folder / "out"
        output.mkdir()
        first_source = session.drag_files(first_list, onto="lst1")
        wait_for("the first list", lambda: len(session.report()["list"]) == 2)
        first_source.terminate()
        session.click("edt1")
        session.type(host.paths([output])[0])
        session.click("btn11")
        session.drag_files(second_list, onto="lst1")
        time.sleep(0.5)
        expect("list during the first file", session.report()["list"],
               host.paths(first_list))
        expect("files written during the first file", os.listdir(output), [])

        session.wait_for_the_end()
        expect("list after the run", session.report()["list"],
               host.paths(second_list))
        expect("files written: the old list's first, the new list's second",
               sorted(os.listdir(output)), ["icon file.jpg", "湖边 日落.jpg"])
    finally:
        session.close()


def decoded_pixels(path):
    from PIL import Image
    with Image.open(path) as picture:
        return picture.size, picture.convert("RGBA").tobytes()


def open_and_convert_scenario(display, host, fixtures):
    session = Session(display, host)
    try:
        source = session.folder / host.typable("图片 原件", "picture originals") / "icon file.bmp"
        source.parent.mkdir()
        shutil.copyfile(fixtures / "bitmap.bmp", source)
        output = session.folder / host.typable("转换 结果", "converted pictures")
        output.mkdir()
        [source_seen, output_seen] = host.paths([source, output])

        session.choose_in_dialog("btn1", source_seen)
        wait_for("the chosen picture in the list",
                 lambda: session.report()["list"] == [source_seen], shown=session.report)
        expect("list after the open dialog", session.report()["list"], [source_seen])
        session.choose_in_dialog("btn12", output_seen)
        wait_for("the chosen folder in the folder box",
                 lambda: session.report()["folder"] == output_seen, shown=session.report)
        expect("folder box after the folder dialog", session.report()["folder"], output_seen)

        session.choose_format(".png")
        session.click("btn11")
        session.wait_for_the_end()
        expect("files written", os.listdir(output), ["icon file.png"])
        expect("the written picture's pixels, as Pillow reads them",
               decoded_pixels(output / "icon file.png"), decoded_pixels(source))
        expect("texts that do not fit their controls", session.report().get("cut", []), [])
    finally:
        session.close()


def every_format_scenario(display, host, fixtures):
    session = Session(display, host)
    try:
        pictures = session.folder / "pictures"
        pictures.mkdir()
        sources = []
        for fixture in ["convert/fixtures/photo.jpg", "convert/fixtures/alpha.png",
                        "convert/fixtures/bitmap.bmp", "convert/fixtures/palette.gif",
                        "convert/fixtures/scan.tiff", "formats/webp/fixtures/lossless-alpha.webp"]:
            source = pictures / pathlib.Path(fixture).name
            shutil.copyfile(fixtures.parent.parent / fixture, source)
            sources.append(source)
        output = session.folder / "converted"
        output.mkdir()
        session.drag_files(sources, onto="lst1")
        wait_for("the dropped files in the list",
                 lambda: session.report()["list"] == host.paths(sources), shown=session.report)
        session.click("edt1")
        session.type(host.paths([output])[0])
        session.choose_format(".png")
        session.click("btn11")
        session.wait_for_the_end()
        expect("files written", sorted(os.listdir(output)),
               sorted(source.stem + ".png" for source in sources))
        for source in sources:
            expect(f"{source.name} to PNG: its pixels, as Pillow reads them",
                   decoded_pixels(output / (source.stem + ".png")), decoded_pixels(source))
    finally:
        session.close()


def high_dpi_scenario(display, host, fixtures):
    session = Session(display, host)
    try:
        report = session.report()
        expect("device pixel ratio at 192 dpi", report["scale"], "2")
        window = wait_for("the window on the display",
                          lambda: session.visible_window(f"^{CAPTION}$"))
        expect("client area at 192 dpi", session.window_size(window), (2 * 514, 2 * 372))
        expect("texts that do not fit their controls", report.get("cut", []), [])
        screenshot = os.environ.get("REAL_INPUT_SCREENSHOT")
        if screenshot:
            time.sleep(1)
            subprocess.run(["import", "-window", window, screenshot], env=display.env(),
                           check=True)
            print(f"ok: its picture in {screenshot}", flush=True)
    finally:
        session.close()


SCENARIOS = {"drop": drop_scenario, "busy-window": busy_window_scenario,
             "drop-during-file": drop_during_file_scenario,
             "open-and-convert": open_and_convert_scenario,
             "every-format": every_format_scenario, "high-dpi": high_dpi_scenario}


def host_for(scenario, program, wine):
    if not wine:
        if scenario == "high-dpi":
            skip("high-dpi is a scenario for the Windows build under Wine (--wine)")
        return LinuxHost(program)
    return WineHost(program, dpi=192 if scenario == "high-dpi" else 96)


def main():
    arguments = sys.argv[1:]
    wine = arguments[:1] == ["--wine"]
    if wine:
        arguments = arguments[1:]
    scenario, program, fixtures = arguments[0], arguments[1], pathlib.Path(arguments[2])
    tools = ["Xvfb", "xdotool"] + (["wine", "wineserver"] if wine else [])
    for tool in tools:
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    if subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                       "from gi.repository import Gtk; import PIL"],
                      capture_output=True).returncode != 0:
        skip("GTK 3 or Pillow for Python (python3-gi, gir1.2-gtk-3.0, python3-pil) is missing")
    host = host_for(scenario, program, wine)
    with VirtualDisplay() as display:
        try:
            SCENARIOS[scenario](display, host, fixtures)
        except Failure as failure:
            print(f"FAILED: {failure}", flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
