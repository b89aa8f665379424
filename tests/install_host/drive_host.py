"""The host project's form driven as a user drives it: on an X display with
a window manager, by keys and the mouse sent through the X server
(xdotool). The host program tells on its standard output what it heard and
where the parts a user points at are; this script only reads that.

Run as: drive_host.py HOST ARTEFACT_FOLDER, on a display (xvfb-run).
Pictures of the popup, the filter dialog and its criterion, of the grid's
delete questions, and of the grid's export while the user clicks at its
form, when the host's timer moves its rows and when a stray key cancels it,
are written to the artefact folder.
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
        # What the host's grid frames and selects, as it last said.
        self.frame = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if line.startswith("frame "):
                self.frame = line.split()[1:]
            else:
                self.lines.put(line.rstrip("\n"))

    def expect(self, start, timeout=15.0, raw=False):
        """The next line that starts with start, its words after start (with
        raw, the rest of the line as it is); the lines before it are kept."""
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
                return line[len(start):] if raw else line[len(start):].split()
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


def find_window(title):
    """The visible window of that title, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def answer(host, title, key):
    """The message box of that title answered with a key, as a user would."""
    end = time.monotonic() + 10
    box = find_window(title)
    while box is None and time.monotonic() < end:
        time.sleep(0.1)
        box = find_window(title)
    assert box is not None, "no window '%s' (the host said %s)" % (title, host.heard[-5:])
    xdotool("windowactivate", "--sync", box)
    keys(key)


CONFIRM = "^(Potrdi|Confirm)$"
ONE_ROW = "Ste prepričani, da želite izbrisati zapis?"
# The question for three or four rows, with their number.
SEVERAL_ROWS = "Ali želite izbrisati vse zapise? Izbrisani bodo %d zapisi."


class GridHost:
    """The host's grid form: where its parts are, and the keys of the rows
    the driver expects the table to hold."""

    def __init__(self, host, artefacts):
        self.host, self.artefacts = host, artefacts
        at = host.expect("grid ")
        self.row0, self.row4, self.next_button, self.last_button, self.delete_button = (
            at[0:2], at[2:4], at[4:6], at[6:8], at[8:10])
        self.window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Grid host$").split()[-1]
        self.rows = list(range(1, GRID_ROWS + 1))

    def activate(self):
        xdotool("windowactivate", "--sync", self.window)
        time.sleep(0.2)

    def wait_frame(self, check, what, timeout=10.0):
        """Until the grid frames and selects what check accepts (the framed
        row's key, then the selected rows' keys)."""
        end = time.monotonic() + timeout
        while not (self.host.frame and check(self.host.frame)):
            assert time.monotonic() < end, "%s: the grid frames and selects %s" % (what, self.host.frame)
            time.sleep(0.02)

    def framed(self, key, *selected):
        """Until the grid frames the row of that key and selects these rows
        (the framed one alone where none are given)."""
        expected = [str(key)] + [str(k) for k in (selected or (key,))]
        self.wait_frame(lambda frame: frame == expected, "expected %s" % expected)

    def delete(self, steps, framed, deleted, picture=None, answer_key="Return"):
        """The steps (keys and clicks) end in a delete: its question shows
        while the grid frames the row framed and shows the rows deleted
        selected, says how many where they are several, is answered Yes
        with Return, and the table deletes exactly those rows. Answered No
        with Escape, nothing is deleted (the next delete's question, over
        the same row, shows that)."""
        self.activate()
        for step in steps:
            step()
        key, selected, *text = self.host.expect("box ")
        assert (int(key), int(selected)) == (framed, len(deleted)), \
            "the question shows over row %s with %s selected, not row %d with %d" % (
                key, selected, framed, len(deleted))
        text = " ".join(text)
        assert text == (ONE_ROW if len(deleted) == 1 else SEVERAL_ROWS % len(deleted)), text
        if picture:
            time.sleep(0.3)
            screenshot(self.artefacts, picture)
        answer(self.host, CONFIRM, answer_key)
        if answer_key == "Escape":
            return
        taken = sorted(int(self.host.expect("deleting ")[0]) for _ in deleted)
        assert taken == deleted, "rows %s deleted, not %s" % (taken, deleted)
        for row in deleted:
            self.rows.remove(row)

    def open_export(self, *then):
        """The popup menu's "Export to Excel", chosen with the keys, and
        what is sent with the choice in one go (so that it comes at once)."""
        xdotool("mousemove", self.row0[0], self.row0[1], "sleep", "0.2", "click", "3")
        self.host.expect("menu")
        keys("Down")
        xdotool("key", "Return", *then)
        assert self.host.expect("start ") == [str(len(self.rows))]

    def check_workbook(self, workbook):
        """The workbook, read by xlrd, holds the grid's rows, each once and
        in order, below the caption row."""
        read = read_workbook(workbook)
        assert read[0] == ["Sifra", "Naziv"], read[0]
        keys_written = [int(r[0]) for r in read[1:]]
        assert keys_written == self.rows, "%d rows written of %d, the first out of place at %s" % (
            len(keys_written), len(self.rows),
            next((i for i, (k, r) in enumerate(zip(keys_written, self.rows)) if k != r), None))
        assert read[2][1] == "Kraj %d" % self.rows[1] and read[-1][1] == "Kraj %d" % self.rows[-1], \
            (read[2], read[-1])


def drive_grid_moves(grid):
    """Every key that moves the framed row, Ctrl held or not, takes the
    selection with it, from a selection of two rows made with Shift; a
    click does too."""
    grid.activate()
    single = lambda frame: frame[1:] == frame[:1]
    for move, check in (
            ("ctrl+End", lambda frame: frame == [str(GRID_ROWS)] * 2),
            ("ctrl+Home", lambda frame: frame == ["1", "1"]),
            ("ctrl+Down", lambda frame: frame == ["7", "7"]),
            ("ctrl+Up", lambda frame: frame == ["5", "5"]),
            ("ctrl+Next", lambda frame: single(frame) and int(frame[0]) > 7),
            ("ctrl+Prior", lambda frame: frame == ["1", "1"]),
            ("Down", lambda frame: frame == ["7", "7"]),
            ("Next", lambda frame: single(frame) and int(frame[0]) > 7),
            ("click", lambda frame: frame == ["1", "1"])):
        keys("ctrl+Home")
        grid.framed(1)
        click(*grid.row4)
        grid.framed(5)
        keys("shift+Down")
        grid.framed(6, 5, 6)
        if move == "click":
            click(*grid.row0)
        else:
            keys(move)
        grid.wait_frame(check, "after Shift+Down, %s" % move)


def drive_grid_deletes(grid):
    """A delete takes the row the grid frames: after Ctrl+End, Ctrl+Home,
    a click, and Ctrl with a moving key after a Shift selection, which the
    selection follows; several rows selected with Shift go together, and
    the question says how many."""
    click(*grid.row4)
    grid.delete([lambda: keys("ctrl+End"), lambda: keys("ctrl+Delete")], GRID_ROWS, [GRID_ROWS],
                "host_grid_delete_question.png", answer_key="Escape")
    grid.delete([lambda: keys("ctrl+Delete")], GRID_ROWS, [GRID_ROWS])
    grid.delete([lambda: keys("ctrl+Home"), lambda: click(*grid.delete_button)], 1, [1])
    # Row 4 now holds key 6: with Shift+Down twice the keys 6 to 8.
    grid.delete([lambda: click(*grid.row4), lambda: keys("shift+Down", "shift+Down", "ctrl+Delete")],
                8, [6, 7, 8], "host_grid_delete_several_question.png")
    # Row 4 now holds key 9: Shift+Down selects 9 and 10, Ctrl+Down frames
    # 11 and the selection goes with the frame.
    grid.delete([lambda: click(*grid.row4), lambda: keys("shift+Down", "ctrl+Down"),
                 lambda: click(*grid.delete_button)], 11, [11])


def drive_grid_export(grid, workbook):
    """The grid's "Export to Excel" from its popup menu, while the user
    clicks at rows and the navigator and deletes a row with Ctrl+Delete:
    both during the walk of the rows and while the closing text waits.
    None of it reaches the form; the workbook holds every row once, in
    order, and the table keeps its rows."""
    host = grid.host
    # Clicks at two rows and the navigator, and Ctrl+Delete, in one go (so
    # that they come at once).
    interference = []
    for x, y in (grid.row4, grid.last_button, grid.next_button, grid.row0):
        interference += ["mousemove", x, y, "click", "1"]
    interference += ["key", "ctrl+Delete"]
    # The menu's choice starts the run at once: what is sent with it comes
    # while the run walks the rows.
    grid.open_export(*interference)
    host.expect("exporting", timeout=30)
    screenshot(grid.artefacts, "host_grid_export_running.png")
    waiting = host.expect("waiting ", timeout=60)
    xdotool(*interference)
    time.sleep(0.5)
    # Had the key reached the grid, its question would be answered Yes, as
    # a user would.
    confirm = find_window(CONFIRM)
    if confirm:
        xdotool("windowactivate", "--sync", confirm)
        keys("Return")
    screenshot(grid.artefacts, "host_grid_export_waiting.png")
    click(*waiting[0:2])
    rows, recno = host.expect("exported ", timeout=30)
    grid.check_workbook(workbook)
    assert int(rows) == len(grid.rows), "the table holds %s rows" % rows
    screenshot(grid.artefacts, "host_grid_after_export.png")


def moved_rows(run):
    """What the run says when the host's timer did what run names."""
    reason = {"append": "rows were added, changed or deleted"}.get(run, "the current row was moved")
    return ("The rows being exported were moved or changed while the export ran (%s); no file was written, as it "
            "would not hold the rows as they are." % reason)


def drive_grid_disturbed(grid, workbook, run, own_code=False):
    """The host's timer moves the dataset's cursor or appends a row while
    the export walks the rows: the run stops, writes no file, and the
    true reason is told to the user (from the menu) or raised to the
    host's code (its own call)."""
    host = grid.host
    if os.path.exists(workbook):
        os.remove(workbook)
    if own_code:
        grid.activate()
        keys("F9")
        assert host.expect("start ") == [str(len(grid.rows))]
    else:
        grid.open_export()
    assert host.expect("disturbed ", timeout=60) == [run]
    if own_code:
        assert " ".join(host.expect("refused ", timeout=30)) == moved_rows(run), host.heard[-1]
    else:
        text = " ".join(host.expect("box ", timeout=30)[2:])
        assert text == moved_rows(run), text
        time.sleep(0.3)
        screenshot(grid.artefacts, "host_grid_export_disturbed_%s.png" % run)
        answer(host, "^host$", "Return")
    rows, recno = host.expect("exported ", timeout=30)
    assert not os.path.exists(workbook), "a %s during the run left a workbook" % run
    if run == "append":
        grid.rows.append(GRID_ROWS + 1)
    assert int(rows) == len(grid.rows), "the table holds %s rows" % rows


def drive_grid_own_window(grid, workbook):
    """The host's own progress window, which is not modal: a click at the
    grid while the run serves input moves the row the run stands on; the
    run stops, writes no file, and the user hears the true reason."""
    host = grid.host
    if os.path.exists(workbook):
        os.remove(workbook)
    grid.open_export()
    host.expect("holding ", timeout=30)
    click(*grid.row4)
    assert host.expect("disturbed ") == ["own"]
    text = " ".join(host.expect("box ", timeout=30)[2:])
    assert text == moved_rows("next"), text
    time.sleep(0.3)
    screenshot(grid.artefacts, "host_grid_export_own_window_click.png")
    answer(host, "^host$", "Return")
    rows, recno = host.expect("exported ", timeout=30)
    assert not os.path.exists(workbook), "a click during the run left a workbook"
    assert int(rows) == len(grid.rows), "the table holds %s rows" % rows


def drive_grid_canceled(grid, workbook, key):
    """A stray key at the progress window (Return, Alt+F4) while the host's
    timer holds the run a third through: the run stops, writes no file,
    and its window says it was canceled and waits for OK."""
    host = grid.host
    if os.path.exists(workbook):
        os.remove(workbook)
    grid.open_export()
    window = host.expect("holding ", timeout=30)[0]
    xdotool("windowactivate", "--sync", window)
    keys(key)
    assert host.expect("disturbed ") == ["hold"]
    waiting = host.expect("waiting ", timeout=60)
    text = " ".join(waiting[2:])
    # The bar stays where the run stopped: a third through, no further.
    assert text.startswith("Data export was canceled by user. ("), text
    shown, total = (int(n) for n in text[text.rindex("(") + 1:-1].split("/"))
    assert total == len(grid.rows) and total // 3 <= shown < total // 2, text
    time.sleep(0.3)
    screenshot(grid.artefacts, "host_grid_export_canceled_%s.png" % key.replace("+", "_"))
    click(*waiting[0:2])
    host.expect("exported ", timeout=30)
    assert not os.path.exists(workbook), "the canceled run left a workbook"


def drive_grid(program, artefacts):
    folder = tempfile.mkdtemp(prefix="grid-host-")
    workbook = os.path.join(folder, "grid.xls")
    runs = ["append", "next", "first"]
    host = Host(program, "grid", workbook, "none", *runs, "own", "hold", "hold", "next")
    try:
        grid = GridHost(host, artefacts)
        drive_grid_moves(grid)
        drive_grid_deletes(grid)
        drive_grid_export(grid, workbook)
        for run in runs:
            drive_grid_disturbed(grid, workbook, run)
        drive_grid_own_window(grid, workbook)
        for key in ("Return", "alt+F4"):
            drive_grid_canceled(grid, workbook, key)
        drive_grid_disturbed(grid, workbook, "next", own_code=True)
        host.close(grid.window)
    finally:
        host.stop()


def sqlite(database, sql):
    return subprocess.run(["sqlite3", database, sql], check=True, capture_output=True, text=True).stdout


class SqliteEngine:
    """A SQLite file, read and written by sqlite3."""
    name = "sqlite"

    def __init__(self, folder):
        self.where = os.path.join(folder, "combo.db")

    def sql(self, text):
        return sqlite(self.where, text)

    def stored(self, key):
        return self.sql("SELECT quote(Codes) FROM tCodes WHERE Id = %d" % key).strip()

    def stop(self):
        pass


class PostgresEngine:
    """A PostgreSQL cluster of its own on a Unix socket, read and written by
    psql; None where PostgreSQL or its ODBC driver is not installed."""
    name = "pg"

    @staticmethod
    def start(folder):
        import glob
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        drivers = subprocess.run(["odbcinst", "-q", "-d"], capture_output=True, text=True).stdout
        if not bins or "[PostgreSQL Unicode]" not in drivers:
            return None
        return PostgresEngine(os.path.dirname(bins[-1]), folder)

    def __init__(self, bin_dir, folder):
        import shutil
        # A folder of its own, which the server's user may enter.
        self.bin, self.root = bin_dir, tempfile.mkdtemp(prefix="combo-pg-")
        self.prefix = []
        if os.geteuid() == 0:
            shutil.chown(self.root, "postgres")
            self.prefix = ["runuser", "-u", "postgres", "--"]
        self.data = os.path.join(self.root, "data")
        self.run("initdb", "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8", "--locale=C.UTF-8",
                 "-D", self.data)
        self.run("pg_ctl", "-w", "-s", "-D", self.data, "-l", os.path.join(self.root, "log"), "-o",
                 "-k %s -c listen_addresses='' -c fsync=off" % self.root, "start")
        self.where = ("Driver={PostgreSQL Unicode};Servername=%s;Port=5432;Database=postgres;UID=postgres;"
                      "UseDeclareFetch=1;BoolsAsChar=0" % self.root)

    def run(self, tool, *args):
        return subprocess.run(self.prefix + [os.path.join(self.bin, tool), *args], check=True,
                              capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8")).stdout

    def sql(self, text):
        return self.run("psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", self.root, "-U", "postgres",
                        "-d", "postgres", "-c", text)

    def stored(self, key):
        return self.sql("SELECT quote_nullable(Codes) FROM tCodes WHERE Id = %d" % key).strip()

    def stop(self):
        import shutil
        subprocess.run(self.prefix + [os.path.join(self.bin, "pg_ctl"), "-w", "-s", "-D", self.data, "-m",
                                      "immediate", "stop"], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)


def combo_tables(engine):
    """tCodes with three records, and tKeys with 3001 codes, too many for a
    check list."""
    engine.sql("CREATE TABLE tCodes (Id INTEGER PRIMARY KEY, Codes VARCHAR(40));"
               "INSERT INTO tCodes VALUES (1, NULL), (2, 'A,ZZ'), (3, NULL);"
               "CREATE TABLE tKeys (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20));"
               "INSERT INTO tKeys VALUES " +
               ",".join("('K%d', 'Name %d')" % (i, i) for i in range(1, 3002)) + ";")


class ComboForm:
    """The host's check combo form over one engine, and what the user does
    to it."""

    def __init__(self, program, engine, mode):
        self.host = Host(program, "combo", engine.where, mode)
        at = self.host.expect("combo ")
        self.arrow, self.edit = at[0:2], at[2:4]
        self.record = self.host.expect("record ")
        self.window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Combo host$").split()[-1]
        xdotool("windowactivate", "--sync", self.window)
        time.sleep(0.3)

    def key(self, name):
        """A key of the host's form (its shortcuts), the form active."""
        xdotool("windowactivate", "--sync", self.window)
        time.sleep(0.2)
        keys(name)

    def open_list(self):
        """The list opened with the arrow: its rows' check boxes."""
        click(*self.arrow)
        boxes = self.host.expect("list ")
        time.sleep(0.3)
        return [boxes[i:i + 2] for i in range(0, len(boxes), 2)]

    def post(self, key):
        self.key("F5")
        self.host.expect("posted %d" % key)

    def next_record(self):
        self.key("F6")
        return self.host.expect("record ")


def drive_combo_edits(program, engine, artefacts):
    """The data-aware check combo on a host's form through the database
    component's dataset: the boxes a user clicks, keys in the list (and the
    host's SelectAllItems and SelectInverse) edit the record, and what is
    posted is what the box shows, read back by the engine's own client. A
    code the list lacks stays with the others; a click on a box or on the
    blank strip below the rows, then Return, checks no other row; a letter
    typed in the list highlights its row, which Return checks."""
    form = ComboForm(program, engine, "edit")
    host, stored = form.host, engine.stored
    try:
        # Record 1 (NULL): B's box and A's box, the list closed by a click
        # at the line edit, posted.
        boxes = form.open_list()
        click(*boxes[1])
        click(*boxes[0])
        time.sleep(0.3)
        screenshot(artefacts, "host_check_combo_clicked_%s.png" % engine.name)
        click(*form.edit)
        form.post(1)
        assert stored(1) == "'A,B'", stored(1)
        # The record goes on and comes back: the box shows what was posted.
        record = form.next_record()
        assert record[0] == "2" and record[2:] == ["A,ZZ"], record
        # Record 2 (A,ZZ): the highlight moved to D with the keys, then a
        # click on C's box and Return: C is added, D stays unchecked, and
        # ZZ, which the list lacks, stays as the box shows it.
        boxes = form.open_list()
        keys("Down", "Down", "Down", "Down")
        click(*boxes[2])
        keys("Return")
        time.sleep(0.3)
        screenshot(artefacts, "host_check_combo_after_return_%s.png" % engine.name)
        form.post(2)
        assert stored(2) == "'A,C,ZZ'", stored(2)
        record = form.next_record()
        assert record[0] == "3", record
        # Record 3 (NULL): B's box, posted; the list opened again (it
        # highlights its first row itself), a click on the blank strip
        # below the last row, Return: B alone.
        boxes = form.open_list()
        click(*boxes[1])
        click(*form.edit)
        form.post(3)
        boxes = form.open_list()
        below = int(boxes[-1][1]) + (int(boxes[-1][1]) - int(boxes[-2][1])) // 2 + 2
        click(boxes[-1][0], str(below))
        keys("Return")
        form.post(3)
        assert stored(3) == "'B'", stored(3)
        # A letter typed in the open list highlights its row; Return checks it.
        form.open_list()
        keys("d", "Return")
        form.post(3)
        assert stored(3) == "'B,D'", stored(3)
        # The host's own calls reach the field too.
        form.key("F7")
        record = host.expect("record ")
        assert record[1] == "2", record  # dsEdit
        form.post(3)
        assert stored(3) == "'A,B,C,D'", stored(3)
        form.key("F8")
        host.expect("record ")
        form.post(3)
        assert stored(3) in ("NULL", "''"), stored(3)
        host.close(form.window)
    finally:
        host.stop()


def drive_combo_read_only(program, engine, artefacts):
    """Over a read-only dataset a click on a box, Space in the list and the
    clear key change nothing: the error box says why, the box keeps the
    record's value, and the host (a plain QApplication) goes on to close
    well."""
    form = ComboForm(program, engine, "readonly")
    host = form.host
    try:
        form.next_record()  # A,ZZ

        def refused(picture=None):
            text = " ".join(host.expect("box "))
            assert text == "Cannot modify a read-only dataset", text
            if picture:
                time.sleep(0.3)
                screenshot(artefacts, picture)
            answer(host, "^host$", "Return")
            time.sleep(0.3)

        boxes = form.open_list()
        click(*boxes[1])
        refused("host_check_combo_read_only_%s.png" % engine.name)
        form.open_list()
        keys("Down", "space")
        refused()
        xdotool("windowactivate", "--sync", form.window)
        click(*form.edit)
        click(*form.arrow)
        host.expect("list ")
        keys("Escape", "ctrl+KP_Subtract")
        refused()
        # The box shows the record as it is.
        record = form.next_record()
        assert record[0] == "3" and record[1] == "1" and record[2:] == [], record  # dsBrowse, NULL
        assert engine.stored(2) == "'A,ZZ'", engine.stored(2)
        host.close(form.window)
    finally:
        host.stop()


def drive_combo_large(program, engine, artefacts):
    """Over a code list too long for a check list, a lookup combo with
    incremental filtering stands in the check combo's place: every key
    typed reaches it (80 and 350 ms apart), Return takes the code typed,
    Post stores it, and the next record's value replaces it in the box."""
    form = ComboForm(program, engine, "large")
    host = form.host
    try:
        click(*form.edit)  # away, then into the combo by Shift+Tab
        keys("shift+Tab")
        xdotool("type", "--delay", "80", "--", "K42")
        time.sleep(0.5)
        screenshot(artefacts, "host_check_combo_large_%s.png" % engine.name)
        keys("Return")
        form.post(1)
        assert engine.stored(1) == "'K42'", engine.stored(1)
        record = form.next_record()
        assert record[0] == "2" and record[2:] == ["A,ZZ"], record
        record = form.next_record()
        assert record[0] == "3" and record[2:] == [], record
        click(*form.edit)
        keys("shift+Tab")
        xdotool("type", "--delay", "350", "--", "K300")
        time.sleep(0.5)
        keys("Return")
        form.post(3)
        assert engine.stored(3) == "'K300'", engine.stored(3)
        host.close(form.window)
    finally:
        host.stop()


def drive_combo(program, artefacts):
    """The check combo's walks on SQLite and on PostgreSQL."""
    folder = tempfile.mkdtemp(prefix="combo-host-")
    for make in (SqliteEngine, PostgresEngine.start):
        engine = make(folder)
        if engine is None:
            print("PostgreSQL not installed: the check combo is driven on SQLite only")
            continue
        try:
            combo_tables(engine)
            for walk in (drive_combo_edits, drive_combo_read_only, drive_combo_large):
                engine.sql("UPDATE tCodes SET Codes = CASE Id WHEN 2 THEN 'A,ZZ' END")
                walk(program, engine, artefacts)
        finally:
            engine.stop()


def drive_copy(program, artefacts):
    """Ctrl+C in the library grid of a host that installed no clipboard of
    its own: the rows reach the display's clipboard (read by xclip), each
    value as its cell shows it; pasted into a text file, LibreOffice reads
    every value back as the cell shows it."""
    import csv
    import shutil
    host = Host(program, "copy")
    try:
        first = host.expect("copy ")
        cells = [host.expect("cells\x1f", raw=True).split("\x1f") for _ in range(2)]
        window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Copy host$").split()[-1]
        xdotool("windowactivate", "--sync", window)
        time.sleep(0.3)
        click(*first)
        keys("shift+Down", "ctrl+c")
        time.sleep(0.5)
        pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], check=True, capture_output=True,
                                timeout=10).stdout.decode("utf-8")
        rows = list(csv.reader(pasted.splitlines(), delimiter="\t"))
        assert rows[0] == ["Real", "Amount", "Count", "Day", "At", "Stamp", "Name"], rows[0]
        assert rows[1:] == cells, "pasted %s, the cells show %s" % (rows[1:], cells)
        assert cells[0][0] == "1234,5678" and cells[0][4] == "13:05:07" and cells[1][3] == "1.1.2000", cells
        folder = tempfile.mkdtemp(prefix="copy-host-")
        text = os.path.join(folder, "pasted.txt")
        with open(text, "w", encoding="utf-8", newline="") as out:
            out.write(pasted)
        soffice = shutil.which("soffice")
        if soffice and not os.environ.get("TESTS_WITHOUT_LIBREOFFICE"):
            # Calc's text import, tab-separated, UTF-8, every column read as
            # text (format 2), written out as comma-separated text.
            columns = "/".join("%d/2" % (i + 1) for i in range(7))
            profile = "file://" + os.path.join(folder, "profile")
            subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                            "--infilter=Text - txt - csv (StarCalc):9,34,76,1," + columns,
                            "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
                            "--outdir", folder, text], check=True, capture_output=True, timeout=120)
            with open(os.path.join(folder, "pasted.csv"), encoding="utf-8", newline="") as f:
                read = list(csv.reader(f))
            assert read[1:] == cells, "LibreOffice read %s, the cells show %s" % (read[1:], cells)
        screenshot(artefacts, "host_copy_grid.png")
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
        drive_combo(program, artefacts)
        drive_copy(program, artefacts)
        drive_grid(program, artefacts)
    finally:
        wm.terminate()
        wm.wait(timeout=10)
    print("host driven")


if __name__ == "__main__":
    main()
