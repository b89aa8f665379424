"""The editor driven as a user drives it: on an X display with a window
manager, by keys sent through the X server (xdotool), on files this script
writes; what the editor saved is read back by an independent reader (vtd.py
beside this file for VTD tables, lxml for XML rowsets).

Run as: editor_keys_test.py EDITOR ARTEFACT_FOLDER, on a display (xvfb-run).
"""
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from lxml import etree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vtd  # noqa: E402

EDITOR = None
ARTEFACTS = None

NOTE = "first line\r\nsecond line"
WIDE = "Příliš žluťoučký kůň\r\núpěl ďábelské ódy"
ROW_DATE = datetime.date(2024, 1, 31)
ROW_STAMP = datetime.datetime(2024, 1, 31, 10, 20, 30)
COLUMNS = ["ID", "Note", "Wide", "D", "DT", "B", "S"]

ROWSET_NS = {"z": "#RowsetSchema", "rs": "urn:schemas-microsoft-com:rowset",
             "s": "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"}
# A rowset as other programs write one: plain data types, no database types.
PLAIN_ROWSET = """<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
 xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
 xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
 <s:ElementType name='row' content='eltOnly'>
  <s:AttributeType name='ID'><s:datatype dt:type='int'/></s:AttributeType>
  <s:AttributeType name='Seen'><s:datatype dt:type='dateTime'/></s:AttributeType>
  <s:AttributeType name='Ok'><s:datatype dt:type='boolean'/></s:AttributeType>
  <s:extends type='rs:rowbase'/>
 </s:ElementType>
</s:Schema>
<rs:data>
 <z:row ID='1' Seen='2023-05-06T07:08:09' Ok='1'/>
 <z:row ID='2'/>
</rs:data>
</xml>
"""

# A store with its sales: a hierarchical rowset, the sales rowset nested in
# the stores' schema and each store's sales inside its row.
NESTED_ROWSET = """<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
 xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
 xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
 <s:ElementType name='row' content='eltOnly' rs:updatable='true'>
  <s:AttributeType name='stor_id' rs:number='1' rs:basetable='stores' rs:basecolumn='stor_id' rs:keycolumn='true'>
   <s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='4' rs:maybenull='false'/>
  </s:AttributeType>
  <s:AttributeType name='stor_name' rs:number='2' rs:nullable='true' rs:basetable='stores'>
   <s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='40'/>
  </s:AttributeType>
  <s:ElementType name='rsSales' content='eltOnly' rs:relation='010000000100000000000000'>
   <s:AttributeType name='stor_id'><s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='4'/></s:AttributeType>
   <s:AttributeType name='ord_num'><s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='20'/></s:AttributeType>
   <s:extends type='rs:rowbase'/>
  </s:ElementType>
  <s:extends type='rs:rowbase'/>
 </s:ElementType>
</s:Schema>
<rs:data>
 <z:row stor_id='6380' stor_name='Eric the Read Books'>
  <rsSales stor_id='6380' ord_num='6871'/>
  <rsSales stor_id='6380' ord_num='722a'/>
 </z:row>
 <z:row stor_id='7066' stor_name='Barnum'>
  <rsSales stor_id='7066' ord_num='A2976'/>
  <rsSales stor_id='7066' ord_num='QA7442.3'/>
 </z:row>
</rs:data>
</xml>
"""


def write_fixture(path):
    defs = [("ID", vtd.FT_INTEGER, 0, 0), ("Note", vtd.FT_MEMO, 0, 0), ("Wide", vtd.FT_WIDEMEMO, 0, 0),
            ("D", vtd.FT_DATE, 0, 0), ("DT", vtd.FT_DATETIME, 0, 0), ("B", vtd.FT_BOOLEAN, 0, 0),
            ("S", vtd.FT_SHORTINT, 0, 0)]
    rows = [[vtd.int32(1), NOTE.encode("cp1250"), WIDE.encode("utf-16-le"), vtd.date(ROW_DATE),
             vtd.date_time(ROW_STAMP), vtd.boolean(True), b"\x05\x00"],
            [vtd.int32(2), None, None, None, None, None, None]]
    vtd.write_vtd(path, defs, rows)


def write_numbered(path, count):
    vtd.write_vtd(path, [("ID", vtd.FT_INTEGER, 0, 0)], [[vtd.int32(i)] for i in range(1, count + 1)])


def saved_ids(path):
    _, _, rows = vtd.read_vtd(path)
    return [struct.unpack("<i", row[0])[0] for row in rows]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.strip()


def keys(*names):
    # One key at a time, each after the last was handled: the editor reads
    # its keys from the X server's queue as a user's.
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.08)


def type_text(text):
    xdotool("type", "--delay", "40", "--", text)
    time.sleep(0.1)


def wait_for(predicate, what, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def window_named(title):
    def find():
        try:
            found = xdotool("search", "--onlyvisible", "--name", title)
        except subprocess.CalledProcessError:
            return None
        return found.split()[-1] if found else None
    return find


def screenshot(name):
    if not ARTEFACTS:
        return
    from PIL import ImageGrab
    os.makedirs(ARTEFACTS, exist_ok=True)
    ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(os.path.join(ARTEFACTS, name))


class Editor:
    """The editor on one file, its main window active."""

    def __init__(self, file_name, cwd, note=None):
        self.process = subprocess.Popen([EDITOR, file_name], cwd=cwd)
        if note:
            # A note on the file opened at start comes before the window.
            box = wait_for(window_named("^Folvane$"), "the note on the file")
            xdotool("windowactivate", "--sync", box)
            time.sleep(0.3)
            screenshot(note)
            keys("Return")
        self.window = wait_for(window_named("Folvane  |  "), "the editor's window")
        xdotool("windowactivate", "--sync", self.window)
        time.sleep(0.3)

    def cell(self, row, column):
        # Ctrl+Home takes the grid to its first cell whatever was current.
        keys("ctrl+Home", *(["Down"] * row), *(["Right"] * column))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def grab():
    from PIL import ImageGrab
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


class GridRows:
    """Where the grid's rows are on screen, as the user finds them: the
    place that changes when the frame goes from the second row to the third
    covers those two rows (the navigator's buttons stay as they were)."""

    def __init__(self):
        from PIL import ImageChops
        keys("ctrl+Home", "Down")
        time.sleep(0.3)
        second = grab()
        keys("Down")
        time.sleep(0.3)
        left, top, right, bottom = ImageChops.difference(second, grab()).getbbox()
        keys("ctrl+Home")
        time.sleep(0.3)
        self.x = (left + right) // 2
        self.left, self.right = left, right
        self.header_x = left - 6  # the row headers, left of the cells
        self.pitch = (bottom - top) // 2
        self.top = top - self.pitch + self.pitch // 2

    def click(self, shown_row, *modifiers, header=False):
        """Clicks the row the window shows at this place from its top, on
        its cell or its header."""
        x = self.header_x if header else self.x
        xdotool("mousemove", str(x), str(self.top + shown_row * self.pitch))
        time.sleep(0.1)
        for m in modifiers:
            xdotool("keydown", m)
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(0.1)
        for m in modifiers:
            xdotool("keyup", m)
        time.sleep(0.3)

    def framed_shown(self, shown_rows):
        """Whether the window shows the selected (framed) row among the
        first rows it shows: a stretch of one line across the rows (the
        width of a number's cell at the least) is in the colour the
        selection filled the first row with."""
        picture = grab()
        for y in range(self.top - self.pitch // 2, self.top + shown_rows * self.pitch):
            line = [picture.getpixel((x, y)) for x in range(self.left, self.right)]
            if line.count(self.selection) >= 40:
                return True
        return False

    def note_selection(self):
        """Takes the selection's colour from the framed first row: the
        colour most of its line is in."""
        keys("ctrl+Home")
        time.sleep(0.3)
        picture = grab()
        line = [picture.getpixel((x, self.top)) for x in range(self.left, self.right)]
        self.selection = max(set(line), key=line.count)

    def wheel_down(self, notches):
        xdotool("mousemove", str(self.x), str(self.top + 5 * self.pitch))
        xdotool("click", "--repeat", str(notches), "--delay", "20", "5")
        time.sleep(0.5)


def write_named(path, count):
    vtd.write_vtd(path, [("ID", vtd.FT_INTEGER, 0, 0), ("Name", 1, 20, 0)],
                  [[vtd.int32(i), ("n%d" % i).encode("cp1250")] for i in range(1, count + 1)])


def write_kinds(path, count):
    # A line, a number and a date editor's cells on every row.
    vtd.write_vtd(path, [("ID", vtd.FT_INTEGER, 0, 0), ("Name", 1, 20, 0), ("D", vtd.FT_DATE, 0, 0)],
                  [[vtd.int32(i), ("n%d" % i).encode("cp1250"), vtd.date(ROW_DATE + datetime.timedelta(days=i))]
                   for i in range(1, count + 1)])


def scroll_bar_handle(rows):
    """Where the grid's scroll bar handle is, as the user finds it: what
    changes right of the rows when the wheel moves the view from its top.
    The view is back at its top after."""
    from PIL import ImageChops
    keys("ctrl+Home")
    time.sleep(0.3)
    before = grab()
    rows.wheel_down(40)
    after = grab()
    keys("ctrl+Home")
    time.sleep(0.3)
    width, height = before.size
    box = (rows.right + 4, rows.top - rows.pitch, width, height)
    left, top, right, _ = ImageChops.difference(before.crop(box), after.crop(box)).getbbox()
    return box[0] + (left + right) // 2, box[1] + top + 3


def drag(x, y, dy):
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    xdotool("mousedown", "1")
    for step in range(1, 11):
        xdotool("mousemove", str(x), str(y + dy * step // 10))
        time.sleep(0.03)
    xdotool("mouseup", "1")
    time.sleep(0.5)


def saved_after(path, before):
    return lambda: os.path.exists(path) and os.stat(path).st_mtime_ns != before and os.path.getsize(path) > 0


def mtime(path):
    return os.stat(path).st_mtime_ns if os.path.exists(path) else 0


class EditorKeys(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="editor_keys_")
        self.elsewhere = tempfile.mkdtemp(prefix="editor_cwd_")
        self.editors = []

    def tearDown(self):
        for editor in self.editors:
            editor.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.elsewhere, ignore_errors=True)

    def open(self, path, note=None):
        editor = Editor(path, self.elsewhere, note)
        self.editors.append(editor)
        return editor

    def save(self, path):
        before = mtime(path)
        keys("alt+f")  # the File menu by its letter
        time.sleep(0.3)
        keys("s")
        wait_for(saved_after(path, before), "the save of " + path)
        time.sleep(0.3)

    def test_grid_edits_write_only_what_the_user_typed(self):
        table = os.path.join(self.folder, "table.vtd")
        write_fixture(table)
        editor = self.open(table)
        screenshot("editor_memo_cells.png")
        col = COLUMNS.index
        # Memo opened and left: nothing written.
        editor.cell(0, col("Note"))
        keys("F2", "Return")
        # Wide memo edited: its text with the typed letter.
        editor.cell(0, col("Wide"))
        keys("F2", "End")
        type_text("X")
        keys("Return")
        # A null date and date-time passed through stay null.
        editor.cell(1, col("D"))
        keys("F2", "Tab", "Return")
        # A date cleared, a check box emptied by Delete: null.
        editor.cell(0, col("D"))
        keys("F2", "ctrl+a", "BackSpace", "Return")
        editor.cell(0, col("B"))
        keys("Delete")
        # A negative short integer.
        editor.cell(1, col("S"))
        keys("F2")
        type_text("-128")
        keys("Return")
        self.save(table)

        # The delete question and its buttons in the program's language;
        # Escape answers no.
        keys("ctrl+Delete")
        box = wait_for(window_named("Potrdi"), "the delete question")
        xdotool("windowactivate", "--sync", box)
        time.sleep(0.3)
        screenshot("editor_delete_question.png")
        keys("Escape")
        wait_for(lambda: not window_named("Potrdi")(), "the question to close")

        version, defs, rows = vtd.read_vtd(table)
        self.assertEqual([d[0] for d in defs], COLUMNS)
        first, second = rows
        self.assertEqual(first[col("Note")].decode("cp1250"), NOTE)
        self.assertEqual(first[col("Wide")].decode("utf-16-le"), WIDE + "X")
        self.assertIsNone(second[col("D")])
        self.assertIsNone(second[col("DT")])
        self.assertIsNone(first[col("D")])
        self.assertEqual(vtd.to_date_time(first[col("DT")]), ROW_STAMP)
        self.assertIsNone(first[col("B")])
        self.assertEqual(second[col("S")], b"\x80\xff")
        self.assertEqual(first[col("S")], b"\x05\x00")

    def answer_delete(self, yes, picture=None):
        box = wait_for(window_named("Potrdi"), "the delete question")
        xdotool("windowactivate", "--sync", box)
        time.sleep(0.3)
        if picture:
            screenshot(picture)
        keys("Return" if yes else "Escape")
        wait_for(lambda: not window_named("Potrdi")(), "the question to close")
        time.sleep(0.3)

    def test_a_key_on_the_framed_cell_brings_it_back_on_screen(self):
        # The frame on a Name cell, the wheel turned until the window shows
        # rows far below it; then a key that acts on the framed cell: a
        # letter typed, Delete alone, F2. Each first brings the row back on
        # screen (its selection is seen again), and the file holds what the
        # user saw change.
        table = os.path.join(self.folder, "named.vtd")
        write_named(table, 3000)
        editor = self.open(table)
        rows = GridRows()
        rows.note_selection()
        cases = [(4, lambda: (type_text("abc"), keys("Return")), "typed"),
                 (9, lambda: keys("Delete"), "deleted"),
                 (14, lambda: (keys("F2", "End"), type_text("z"), keys("Return")), "f2")]
        for row, act, name in cases:
            editor.cell(row, 1)
            rows.wheel_down(40)
            self.assertFalse(rows.framed_shown(12), name + ": the wheel left the frame on screen")
            act()
            time.sleep(0.3)
            screenshot("editor_key_after_wheel_" + name + ".png")
            self.assertTrue(rows.framed_shown(12), name + ": the key acted on a row off screen")
        self.save(table)
        _, _, saved = vtd.read_vtd(table)
        names = [None if r[1] is None else r[1].rstrip(b"\0").decode("cp1250") for r in saved]
        self.assertEqual(len(names), 3000)
        self.assertEqual((names[4], names[9], names[14]), ("abc", None, "n15z"))
        self.assertEqual(names[:4] + names[5:9] + names[10:14] + names[15:],
                         ["n%d" % i for i in range(1, 3001) if i not in (5, 10, 15)])

    def test_a_key_into_an_open_editor_shows_its_cell_first(self):
        # A line, a number and a date editor opened with F2, the view then
        # taken far away by the wheel or by dragging the scroll bar: the
        # next key brings the edited row back on screen before it acts, and
        # Return or PageDown writes what the user saw typed. The press on
        # the scroll bar ends a line editor's editing where the user sees
        # it; the typed key then opens the cell again, on screen, and types
        # over its text. A date editor stays open under the drag.
        table = os.path.join(self.folder, "kinds.vtd")
        write_kinds(table, 3000)
        editor = self.open(table)
        rows = GridRows()
        rows.note_selection()
        handle = scroll_bar_handle(rows)
        wheel = lambda: rows.wheel_down(40)  # noqa: E731
        bar = lambda: drag(handle[0], handle[1], 120)  # noqa: E731
        cases = [(4, 1, wheel, ["End"], "x", "Return", "name_wheel"),
                 (9, 1, bar, ["End"], "y", "Return", "name_bar"),
                 (14, 0, wheel, ["End"], "0", "Return", "number_wheel"),
                 (19, 0, wheel, ["End"], "0", "Next", "number_wheel_pagedown"),
                 (24, 2, wheel, ["End"] + ["BackSpace"] * 4, "2030", "Return", "date_wheel"),
                 (29, 2, bar, ["End"] + ["BackSpace"] * 4, "2031", "Next", "date_bar_pagedown")]
        for row, column, away, before, typed, end, name in cases:
            editor.cell(row, column)
            keys("F2", *before)
            away()
            self.assertFalse(rows.framed_shown(12), name + ": the view stayed on the edited row")
            type_text(typed)
            time.sleep(0.3)
            screenshot("editor_open_editor_key_" + name + ".png")
            self.assertTrue(rows.framed_shown(12), name + ": the key went into a cell off screen")
            keys(end)
            time.sleep(0.3)
            # PageDown frames the row a page below, at the window's bottom.
            self.assertTrue(rows.framed_shown(20), name + ": " + end + " left the frame off screen")
        self.save(table)
        _, _, saved = vtd.read_vtd(table)
        self.assertEqual(len(saved), 3000)
        ids = [struct.unpack("<i", r[0])[0] for r in saved]
        names = [r[1].rstrip(b"\0").decode("cp1250") for r in saved]
        days = [vtd.to_date(r[2]) for r in saved]
        day = lambda i: ROW_DATE + datetime.timedelta(days=i + 1)  # noqa: E731
        self.assertEqual((names[4], names[9]), ("n5x", "y"))
        self.assertEqual((ids[14], ids[19]), (150, 200))
        self.assertEqual((days[24], days[29]), (day(24).replace(year=2030), day(29).replace(year=2031)))
        changed = {4, 9, 14, 19, 24, 29}
        self.assertEqual([i for i in range(3000) if i not in changed and
                          (ids[i], names[i], days[i]) != (i + 1, "n%d" % (i + 1), day(i))], [])

    def test_a_one_row_delete_shows_the_row_it_asks_about(self):
        # The frame on ID 5, the wheel turned until the window shows rows
        # far below it: the question comes with ID 5 on screen. The user says
        # no, then clicks the header of the row at the top of the window and
        # deletes that row:
        # ID 5 again, the row he was asked about, not one of the rows the
        # wheel had gone to.
        table = os.path.join(self.folder, "long.vtd")
        write_numbered(table, 3000)
        self.open(table)
        rows = GridRows()
        keys(*(["Down"] * 4))
        rows.wheel_down(40)
        screenshot("editor_wheel_away_from_the_frame.png")
        keys("ctrl+Delete")
        self.answer_delete(False, "editor_delete_question_row_on_screen.png")
        rows.click(0, header=True)
        keys("ctrl+Delete")
        self.answer_delete(True)
        self.save(table)
        ids = saved_ids(table)
        self.assertEqual(sorted(set(range(1, 3001)) - set(ids)), [5])
        self.assertEqual(ids[:5], [1, 2, 3, 4, 6])

    def test_a_delete_takes_the_rows_shown_selected_not_the_frame(self):
        # ID 1 and ID 2 selected by Shift, the framed ID 2 taken out by
        # Ctrl+click: the delete takes ID 1, the one row still highlighted.
        table = os.path.join(self.folder, "six.vtd")
        write_numbered(table, 6)
        self.open(table)
        rows = GridRows()
        keys("shift+Down")
        rows.click(1, "Control_L")
        screenshot("editor_framed_row_taken_out.png")
        keys("ctrl+Delete")
        self.answer_delete(True)
        self.save(table)
        self.assertEqual(saved_ids(table), [2, 3, 4, 5, 6])

    def test_insert_after_an_open_goes_at_the_framed_first_row(self):
        # The frame at the end of a long table, the same file opened again:
        # its first row framed, Insert puts the typed row first, shown there,
        # so that Down then Ctrl+Delete take the row after it: ID 1.
        table = os.path.join(self.folder, "long.vtd")
        write_numbered(table, 3000)
        self.open(table)
        keys("ctrl+End")
        keys("ctrl+o")
        dialog = wait_for(window_named("Open"), "the open dialog")
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(0.5)
        type_text(table)
        keys("Return")
        wait_for(lambda: not window_named("Open")(), "the open dialog to close")
        time.sleep(0.5)
        keys("Insert")
        type_text("9999")
        keys("Return")
        screenshot("editor_insert_after_open.png")
        keys("Down", "ctrl+Delete")
        self.answer_delete(True)
        self.save(table)
        ids = saved_ids(table)
        self.assertEqual(len(ids), 3000)
        self.assertEqual(ids[:3], [9999, 2, 3])
        self.assertEqual(ids[-1], 3000)

    def save_as(self, typed_name, written, picture=None):
        keys("alt+f")
        time.sleep(0.3)
        keys("a")
        dialog = wait_for(window_named("Save"), "the save dialog")
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(0.5)
        if picture:
            screenshot(picture)
        type_text(typed_name)
        keys("Return")
        wait_for(saved_after(written, 0), "the file " + written)
        time.sleep(0.3)

    def test_save_as_writes_the_chosen_type_in_the_tables_folder(self):
        table = os.path.join(self.folder, "table.vtd")
        write_fixture(table)
        self.open(table)
        # A name without extension, the VTD filter chosen as the table's own.
        self.save_as("copy", os.path.join(self.folder, "copy.vtd"), "editor_save_as_dialog.png")
        _, defs, rows = vtd.read_vtd(os.path.join(self.folder, "copy.vtd"))
        self.assertEqual([d[0] for d in defs], COLUMNS)
        self.assertEqual(rows[0][COLUMNS.index("Wide")].decode("utf-16-le"), WIDE)
        # A name with the XML extension: an XML rowset.
        self.save_as("copy.xml", os.path.join(self.folder, "copy.xml"))
        doc = etree.parse(os.path.join(self.folder, "copy.xml"))
        row = doc.findall(".//z:row", ROWSET_NS)
        self.assertEqual(len(row), 2)
        self.assertEqual(row[0].get("ID"), "1")
        self.assertEqual(row[0].get("D"), "2024-01-31")
        self.assertFalse(os.listdir(self.elsewhere))

    def test_plain_rowset_reads_and_saves_as_rowset(self):
        rowset = os.path.join(self.folder, "plain.xml")
        with open(rowset, "w", encoding="utf-8") as f:
            f.write(PLAIN_ROWSET)
        self.open(rowset)
        # The table came from XML: the dialog's type is the XML rowset.
        self.save_as("back", os.path.join(self.folder, "back.xml"))
        doc = etree.parse(os.path.join(self.folder, "back.xml"))
        rows = doc.findall(".//z:row", ROWSET_NS)
        self.assertEqual(rows[0].get("Seen"), "2023-05-06T07:08:09")
        self.assertEqual(rows[0].get("ID"), "1")
        self.assertIsNone(rows[1].get("Seen"))
        types = {a.get("name"): a.find("s:datatype", {"s": ROWSET_NS["s"]}).get(
            "{uuid:C2F41010-65B3-11d1-A29F-00AA00C14882}type") for a in doc.findall(".//s:AttributeType", ROWSET_NS)}
        self.assertEqual(types["Seen"].lower(), "datetime")

    def test_nested_rows_are_told_kept_and_saved_back(self):
        rowset = os.path.join(self.folder, "stores.xml")
        with open(rowset, "w", encoding="utf-8") as f:
            f.write(NESTED_ROWSET)
        # The editor says that the rows hold nested rows it does not show.
        editor = self.open(rowset, note="editor_nested_rows_note.png")
        editor.cell(0, 1)
        keys("F2", "End")
        type_text(" More")
        keys("Return")
        self.save(rowset)
        doc = etree.parse(rowset)
        rows = doc.findall(".//z:row", ROWSET_NS)
        self.assertEqual([r.get("stor_name") for r in rows], ["Eric the Read Books More", "Barnum"])
        self.assertEqual([[c.get("ord_num") for c in r] for r in rows], [["6871", "722a"], ["A2976", "QA7442.3"]])
        row_type = doc.find("s:Schema/s:ElementType", ROWSET_NS)
        nested = row_type.find("s:ElementType", ROWSET_NS)
        self.assertEqual(nested.get("name"), "rsSales")
        self.assertEqual([a.get("name") for a in nested.findall("s:AttributeType", ROWSET_NS)], ["stor_id", "ord_num"])
        stor_id = row_type.find("s:AttributeType", ROWSET_NS)
        self.assertEqual(stor_id.get("{urn:schemas-microsoft-com:rowset}basetable"), "stores")
        self.assertEqual(stor_id.get("{urn:schemas-microsoft-com:rowset}keycolumn"), "true")

    def test_a_named_pipe_is_refused_naming_it_without_waiting(self):
        # A named pipe nobody writes, given as the table to open: the
        # refusal comes at once, before the window, which then opens empty.
        pipe = os.path.join(self.folder, "table.vtd")
        os.mkfifo(pipe)
        process = subprocess.Popen([EDITOR, pipe], cwd=self.elsewhere)
        try:
            box = wait_for(window_named("^Folvane$"), "the refusal of the pipe", timeout=15)
            xdotool("windowactivate", "--sync", box)
            time.sleep(0.3)
            screenshot("editor_pipe_refused.png")
            keys("Return")
            wait_for(lambda: window_named("^Folvane$")() not in (None, box), "the editor's window", timeout=15)
            self.assertIsNone(process.poll())
        finally:
            process.terminate()
            process.wait(timeout=10)


def main():
    global EDITOR, ARTEFACTS
    EDITOR = os.path.abspath(sys.argv[1])
    ARTEFACTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    # A window manager, as on a desktop: it gives the windows focus.
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    finally:
        wm.terminate()
        wm.wait(timeout=10)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
