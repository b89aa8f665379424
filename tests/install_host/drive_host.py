"""The host project's form driven as a user drives it: on an X display with
a window manager, by keys and the mouse sent through the X server
(xdotool). The host program tells on its standard output what it heard and
where the parts a user points at are; this script only reads that.

Run as: drive_host.py HOST ARTEFACT_FOLDER, on a display (xvfb-run).
Pictures of the popup, the filter dialog and its criterion, and of the
grid's export while the user clicks at its form, are written to the
artefact folder.
"""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.strip()


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.08)


def screenshot(folder, name):
    from PIL import ImageGrab
    os.makedirs(folder, exist_ok=True)
    ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(os.path.join(folder, name))


class Host:
    """The host program and the lines it says, read as they come."""

    def __init__(self, program, *args):
        self.process = subprocess.Popen([program, *args], stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.heard = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, start, timeout=15.0):
        """The next line that starts with start; the lines before it are kept."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            self.heard.append(line)
            if line.startswith("error"):
                raise AssertionError("the host reported " + line)
            if line.startswith(start):
                return line[len(start):].split()
        raise AssertionError("the host never said '%s' (it said %s)" % (start, self.heard))

    def close(self, window):
        """The form closed as a user closes it, and the host ends well."""
        xdotool("windowactivate", "--sync", window)
        keys("alt+F4")
        assert self.process.wait(timeout=15) == 0
        self.expect("host ran")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def make_database(path):
    rows = ";".join("INSERT INTO tKraj VALUES (%d, 'Kraj %d', '%d')" % (i, 1000 + i, i * 7) for i in range(1, 401))
    subprocess.run(["sqlite3", path,
                    "CREATE TABLE tKraj (Sifra INTEGER PRIMARY KEY, Naziv VARCHAR(40), Posta VARCHAR(10));" + rows],
                   check=True)


def drive(program, artefacts):
    folder = tempfile.mkdtemp(prefix="lookup-host-")
    database = os.path.join(folder, "host.db")
    make_database(database)
    host = Host(program, database)
    try:
        button = host.expect("ready ")
        window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Lookup host$").split()[-1]
        xdotool("windowactivate", "--sync", window)
        time.sleep(0.3)
        # Typing searches after the typing delay; Enter takes the first row.
        xdotool("type", "--delay", "60", "--", "Kraj 10")
        time.sleep(1.5)
        screenshot(artefacts, "host_lookup_popup.png")
        keys("Return")
        picked = host.expect("picked ")
        assert picked == ["1", "Kraj", "1001"], picked
        # The filter button opens the dialog over the same source.
        xdotool("mousemove", button[0], button[1], "sleep", "0.2", "click", "1")
        dialog = host.expect("dialog ")
        row0, row3, drop = dialog[0:2], dialog[2:4], dialog[4:6]
        time.sleep(0.3)
        screenshot(artefacts, "host_filter_dialog.png")
        # A cell dragged onto the drop zone becomes a criterion, and the
        # list is searched with it.
        steps = ["mousemove", row3[0], row3[1], "sleep", "0.3", "mousedown", "1", "sleep", "0.3"]
        x, y = int(row3[0]), int(row3[1])
        for dx, dy in ((20, 6), (40, 12)):
            steps += ["mousemove", str(x + dx), str(y + dy), "sleep", "0.3"]
        steps += ["mousemove", str(int(drop[0]) - 10), drop[1], "sleep", "0.3",
                  "mousemove", drop[0], drop[1], "sleep", "0.3", "mouseup", "1"]
        xdotool(*steps)
        assert host.expect("criteria ") == ["1"]
        time.sleep(1.0)
        screenshot(artefacts, "host_filter_criterion.png")
        # The one row left, chosen with a click and Enter, is the combo's.
        xdotool("mousemove", row0[0], row0[1], "sleep", "0.2", "click", "1")
        time.sleep(0.3)
        keys("Return")
        picked = host.expect("picked ")
        assert picked == ["4", "Kraj", "1004"], picked
        screenshot(artefacts, "host_after_filter.png")
        host.close(window)
    finally:
        host.stop()


GRID_ROWS = 15000


def click(x, y):
    xdotool("mousemove", x, y, "sleep", "0.1", "click", "1")


def read_workbook(path):
    """The rows of the workbook's first sheet, as xlrd reads them."""
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    return [sheet.row_values(r) for r in range(sheet.nrows)]


def drive_grid(program, artefacts):
    """The grid's "Export to Excel" from its popup menu, while the user
    clicks at rows and the navigator and deletes a row with Ctrl+Delete:
    both during the walk of the rows and while the closing text waits.
    None of it reaches the form; the workbook holds every row once, in
    order, and the table keeps its rows."""
    folder = tempfile.mkdtemp(prefix="grid-host-")
    workbook = os.path.join(folder, "grid.xls")
    host = Host(program, "grid", workbook)
    try:
        at = host.expect("grid ")
        row0, row4, next_button, last_button = at[0:2], at[2:4], at[4:6], at[6:8]
        window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Grid host$").split()[-1]
        xdotool("windowactivate", "--sync", window)
        time.sleep(0.3)
        xdotool("mousemove", row0[0], row0[1], "sleep", "0.2", "click", "3")
        time.sleep(0.5)

        def interfere(*first):
            """Clicks at two rows and the navigator, and Ctrl+Delete, sent in
            one go after the keys first (so that they come at once)."""
            steps = [*first]
            for x, y in (row4, last_button, next_button, row0):
                steps += ["mousemove", x, y, "click", "1"]
            xdotool(*steps, "key", "ctrl+Delete")
            time.sleep(0.5)
            # Had the key reached the grid, its confirmation would be
            # answered Yes, as a user would.
            confirm = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^(Potrdi|Confirm)$"],
                                     capture_output=True, text=True).stdout.split()
            if confirm:
                xdotool("windowactivate", "--sync", confirm[-1])
                keys("Return")

        # The menu's choice starts the run at once: the clicks and the key
        # sent with it come while the run walks the rows.
        keys("Down")
        interfere("key", "Return")
        host.expect("exporting", timeout=30)
        screenshot(artefacts, "host_grid_export_running.png")
        ok = host.expect("waiting ", timeout=60)
        interfere()
        screenshot(artefacts, "host_grid_export_waiting.png")
        click(*ok)
        rows, recno = host.expect("exported ", timeout=30)
        read = read_workbook(workbook)
        assert read[0] == ["Sifra", "Naziv"], read[0]
        keys_written = [int(r[0]) for r in read[1:]]
        assert keys_written == list(range(1, GRID_ROWS + 1)), \
            "%d rows written, the first out of place at %s" % (
                len(keys_written), next((i for i, k in enumerate(keys_written) if k != i + 1), None))
        assert read[1][1] == "Kraj 1" and read[-1][1] == "Kraj %d" % GRID_ROWS, (read[1], read[-1])
        assert int(rows) == GRID_ROWS, "the table holds %s rows" % rows
        screenshot(artefacts, "host_grid_after_export.png")
        host.close(window)
    finally:
        host.stop()


def main():
    program, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # A window manager, as on a desktop: it gives the windows focus.
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        drive(program, artefacts)
        drive_grid(program, artefacts)
    finally:
        wm.terminate()
        wm.wait(timeout=10)
    print("host driven")


if __name__ == "__main__":
    main()
