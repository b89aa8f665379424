// A seeded random walk of what a user does in the editor's grid, sent as
// key and mouse events on a real X server (the xcb platform, under a window
// manager), checked step by step against a plain model of what the user
// sees: a list of rows, the framed row, the rows shown selected, and the
// rows a delete or an export of the selected records takes (the selected
// ones where there are any, else the framed row), and the rows the window
// shows: a step that moves the frame, or a key that types into, empties,
// opens or cancels the framed cell, brings the framed row on screen, and
// the wheel alone scrolls it away. No key changes a row off screen, also
// not one typed into a cell editor left open while the wheel turned, and
// the editor a click on the framed cell opens late opens only on screen. A
// delete's question must show the one row it asks about on screen, or
// count the rows. After each save the file is read back by walk_table.py
// (vtd.py for VTD, ElementTree for the XML rowset) and must hold the
// model's rows; an export of "Selected records only" must hold the rows
// the model chose, read back by Python's csv module.
//
// A failing walk prints its seed and its shortest failing sequence. Kept
// sequences (grid_walk_kept.txt beside this file) are replayed every run; a
// line or a step the walk cannot read fails. GRID_WALK_SEEDS and
// GRID_WALK_STEPS make the walk longer (README); GRID_WALK_SECONDS bounds
// it: at the limit the walk stops, naming the seeds done and the seed it
// was in, and fails, since the seeds it did not walk were never checked.
#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QScrollBar>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <QCheckBox>
#include <QLineEdit>

#include "app/MainForm.h"
#include "export/forms/ExportForms.h"
#include "export/forms/ZAZProcess.h"
#include "export/forms/ZAZWizard.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridNavigator.h"
#include "platform/gui/GridView.h"
#include "tests/gui/gui_fixture.h"

using namespace guitest;

// A namespace of its own: the suite's files are compiled together.
namespace grid_walk {

namespace fs = std::filesystem;

// The suite runs in tests/gui, beside the kept sequences.
const fs::path Here = fs::current_path();
const fs::path TableScript = Here.parent_path() / "editor" / "walk_table.py";

// One value per field as walk_table.py writes it; nullopt is null.
using FileRow = std::vector<std::optional<std::string>>;

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed: " + out);
  return out;
}

std::vector<FileRow> ParseRows(const std::string& json) {
  std::vector<FileRow> rows;
  for (const QJsonValue& row : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
    FileRow values;
    for (const QJsonValue& v : row.toArray())
      values.push_back(v.isNull() ? std::nullopt : std::optional<std::string>(v.toString().toStdString()));
    rows.push_back(std::move(values));
  }
  return rows;
}

std::vector<FileRow> ReadTable(const fs::path& file) {
  return ParseRows(Run("/usr/bin/python3 '" + TableScript.string() + "' read '" + file.string() + "'"));
}

// ---------------------------------------------------------------------------
// Steps

// A step as text, "kind:argument:modifiers", so that a failing sequence can
// be printed, kept and replayed.
struct Step {
  std::string Kind, Arg, Mods;
  std::string Text() const { return Kind + ":" + Arg + ":" + Mods; }
};


std::string Describe(const std::vector<Step>& steps) {
  std::string out;
  for (const Step& s : steps) out += (out.empty() ? "" : ", ") + s.Text();
  return out;
}

const std::vector<std::pair<std::string, Qt::Key>> MoveKeys = {
    {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},         {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
    {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
const char* const ModNames[] = {"", "ctrl", "shift", "ctrlshift"};
const char* const NavNames[] = {"first", "prior", "next", "last", "insert", "delete", "post", "cancel"};

bool IsNumber(const std::string& text, bool sign) {
  size_t at = sign && !text.empty() && text[0] == '-' ? 1 : 0;
  if (at >= text.size() || text.size() > 9) return false;
  for (; at < text.size(); ++at)
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return text == name; });
}

// Reads "kind:argument:modifiers"; a kind, key, argument or modifier the
// walk does not know is refused, so that a kept line with a typing error
// cannot pass as a sequence that does nothing.
Step ParseStep(const std::string& text) {
  Step step;
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) throw std::invalid_argument("\"" + text + "\" is not kind:argument:modifiers");
  step.Kind = text.substr(0, first);
  step.Arg = text.substr(first + 1, second - first - 1);
  step.Mods = text.substr(second + 1);
  const bool anyMods = OneOf(step.Mods, {"", "ctrl", "shift", "ctrlshift"});
  bool known = false;
  if (step.Kind == "key") {
    const bool move = std::any_of(MoveKeys.begin(), MoveKeys.end(), [&](auto& k) { return k.first == step.Arg; });
    known = (move && anyMods) ||
            (OneOf(step.Arg, {"Insert", "Escape", "Return", "Delete", "Backspace"}) && step.Mods.empty()) ||
            (step.Arg == "Tab" && OneOf(step.Mods, {"", "shift"})) ||
            (OneOf(step.Arg, {"A", "Space"}) && step.Mods == "ctrl");
  } else if (step.Kind == "click") {
    known = IsNumber(step.Arg, false) && OneOf(step.Mods, {"", "ctrl", "shift"});
  } else if (step.Kind == "header") {
    known = IsNumber(step.Arg, false) && step.Mods.empty();
  } else if (step.Kind == "wheel") {
    known = IsNumber(step.Arg, true) && step.Mods.empty();
  } else if (step.Kind == "nav") {
    known = std::any_of(std::begin(NavNames), std::end(NavNames), [&](const char* n) { return step.Arg == n; }) &&
            (step.Arg == "delete" ? OneOf(step.Mods, {"yes", "no"}) : step.Mods.empty());
  } else if (step.Kind == "type") {
    known = OneOf(step.Arg, {"0", "1"}) && IsNumber(step.Mods, false);
  } else if (step.Kind == "typehere" || step.Kind == "f2" || step.Kind == "open" || step.Kind == "more") {
    known = IsNumber(step.Arg, false) && step.Mods.empty();
  } else if (step.Kind == "clickframed") {
    known = IsNumber(step.Arg, true) && step.Mods.empty();
  } else if (step.Kind == "export") {
    known = step.Arg.empty() && step.Mods.empty();
  } else if (step.Kind == "delete") {
    known = OneOf(step.Arg, {"yes", "no"}) && step.Mods.empty();
  } else if (step.Kind == "save") {
    known = step.Arg.empty() && step.Mods.empty();
  } else if (step.Kind == "saveas") {
    known = OneOf(step.Arg, {"vtd", "xml"}) && step.Mods.empty();
  } else if (step.Kind == "reopen") {
    known = OneOf(step.Arg, {"main", "copy"}) && step.Mods.empty();
  }
  if (!known) throw std::invalid_argument("the walk cannot read the step \"" + text + "\"");
  return step;
}

// A kept line, "rows=N seed=S : step, step, ...".
struct KeptLine {
  int Rows = 0;
  unsigned Seed = 0;
  std::vector<Step> Steps;
};

KeptLine ParseKeptLine(const std::string& line) {
  KeptLine kept;
  const size_t colon = line.find(" : ");
  char end = 0;
  if (colon == std::string::npos ||
      std::sscanf(line.substr(0, colon).c_str(), "rows=%d seed=%u%c", &kept.Rows, &kept.Seed, &end) != 2 ||
      kept.Rows < 1)
    throw std::invalid_argument("the walk cannot read the line \"" + line + "\"");
  std::istringstream list(line.substr(colon + 3));
  for (std::string text; std::getline(list, text, ',');) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    kept.Steps.push_back(ParseStep(text));
  }
  if (kept.Steps.empty()) throw std::invalid_argument("the line \"" + line + "\" holds no step");
  return kept;
}

Qt::KeyboardModifiers ModsOf(const std::string& name) {
  Qt::KeyboardModifiers mods;
  if (name.find("ctrl") != std::string::npos) mods |= Qt::ControlModifier;
  if (name.find("shift") != std::string::npos) mods |= Qt::ShiftModifier;
  return mods;
}

std::vector<Step> RandomSteps(std::mt19937& rnd, int count) {
  auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
  std::vector<Step> steps;
  while (static_cast<int>(steps.size()) < count) {
    const int roll = pick(140);
    if (roll < 38) {
      steps.push_back({"key", MoveKeys[pick(8)].first, ModNames[pick(4)]});
    } else if (roll < 41) {
      steps.push_back({"key", "Tab", pick(2) ? "" : "shift"});
    } else if (roll < 43) {
      steps.push_back({"key", pick(2) ? "A" : "Space", "ctrl"});
    } else if (roll < 45) {
      steps.push_back({"wheel", std::to_string(pick(41) - 20), ""});
    } else if (roll < 53) {
      steps.push_back({"click", std::to_string(pick(1000)), ModNames[pick(3)]});
    } else if (roll < 55) {
      steps.push_back({"header", std::to_string(pick(1000)), ""});
    } else if (roll < 65) {
      const char* nav = NavNames[pick(8)];
      steps.push_back({"nav", nav, std::string(nav) == "delete" ? (pick(2) ? "yes" : "no") : ""});
    } else if (roll < 75) {
      steps.push_back({"type", std::to_string(pick(2)), std::to_string(pick(1000))});
    } else if (roll < 80) {
      steps.push_back({"key", pick(2) ? "Insert" : "Escape", ""});
    } else if (roll < 82) {
      steps.push_back({"key", "Return", ""});
    } else if (roll < 90) {
      steps.push_back({"delete", pick(2) ? "yes" : "no", ""});
    } else if (roll < 94) {
      steps.push_back({"save", "", ""});
    } else if (roll < 97) {
      steps.push_back({"saveas", pick(2) ? "vtd" : "xml", ""});
    } else if (roll < 100) {
      steps.push_back({"reopen", pick(2) ? "main" : "copy", ""});
    } else if (roll < 104) {
      steps.push_back({"key", pick(3) ? "Delete" : "Backspace", ""});
    } else if (roll < 108) {
      steps.push_back({"typehere", std::to_string(pick(1000)), ""});
    } else if (roll < 111) {
      steps.push_back({"f2", std::to_string(pick(1000)), ""});
    } else if (roll < 112) {
      steps.push_back({"export", "", ""});
    } else if (roll < 115) {
      // The wheel again: what a key does to a row the wheel took off screen
      // needs the two to meet.
      steps.push_back({"wheel", std::to_string(pick(41) - 20), ""});
    } else if (roll < 118) {
      // A cell editor opened and left open: the steps after it meet it.
      steps.push_back({"open", std::to_string(pick(1000)), ""});
    } else if (roll < 120) {
      steps.push_back({"more", std::to_string(pick(100)), ""});
    } else if (roll < 124) {
      // A plain click on the framed cell (its row's first, where an editor
      // opens to digits), the wheel turned at once or not.
      steps.push_back({"key", "Home", ""});
      steps.push_back({"clickframed", std::to_string(pick(3) ? pick(61) - 30 : 0), ""});
    } else if (roll < 136) {
      // The wheel far away, then a key that acts on the framed cell, or one
      // into an editor left open before the wheel turned.
      const int act = pick(6);
      if (act >= 3) steps.push_back({"open", std::to_string(pick(1000)), ""});
      steps.push_back({"wheel", std::to_string((pick(4) ? 1 : -1) * (20 + pick(21))), ""});
      if (act == 0) steps.push_back({"key", "Delete", ""});
      if (act == 1) steps.push_back({"key", "Space", "ctrl"});
      if (act == 2) steps.push_back({"typehere", std::to_string(pick(1000)), ""});
      if (act == 3) steps.push_back({"more", std::to_string(pick(100)), ""});
      if (act == 4) steps.push_back({"key", "Return", ""});
      if (act == 5) steps.push_back({"key", "Escape", ""});
    } else {
      // A selection, then at once an export of the selected records.
      const int how = pick(5);
      if (how == 0) steps.push_back({"key", "A", "ctrl"});
      if (how == 1) steps.push_back({"key", MoveKeys[pick(8)].first, pick(2) ? "shift" : "ctrlshift"});
      if (how == 2) steps.push_back({"key", "Space", "ctrl"});
      if (how == 3) steps.push_back({"click", std::to_string(pick(1000)), pick(2) ? "ctrl" : "shift"});
      if (how == 4) steps.push_back({"header", std::to_string(pick(1000)), ""});
      steps.push_back({"export", "", ""});
    }
  }
  steps.resize(static_cast<size_t>(count));
  return steps;
}

// ---------------------------------------------------------------------------
// The model: what the user means by each step.

struct ModelRow {
  FileRow File;
  std::vector<QString> Shown;
};

struct Model {
  std::vector<ModelRow> Rows;
  int Framed = 0, Column = 0, Columns = 0;
  // The selection as the user builds it: rows taken by earlier Ctrl+clicks,
  // and the rows of the last click or Shift move, added or taken out.
  std::set<int> Committed, Current;
  bool CurrentSelects = true;
  int Anchor = 0;
  int Insert = -1;  // the row inserted and not yet posted
  bool InsertTouched = false;
  int EditRow = -1;  // the row whose typed values are not yet posted
  ModelRow EditOriginal;
  int Top = 0;  // the first row the window shows
  // A cell editor left open: its cell, the text it holds and the text it
  // started with, and whether that text is all selected (typing replaces
  // it). Its row is the framed row: no step moves the frame under it.
  struct OpenEditor {
    int Row = 0, Column = 0;
    std::string Text, Original;
    bool AllSelected = false;
  };
  std::optional<OpenEditor> Open;
  std::optional<int> Changed;  // the row a key changed in the last step
  std::optional<int> Brought;  // the row the last step showed; else the window stays
  // What each file the walk wrote holds, by its name.
  std::map<fs::path, std::vector<FileRow>> Files;
  std::vector<QString> NullShown;
  // The texts the grid shows for each row of values met in the walk.
  std::map<FileRow, std::vector<QString>> KnownShown;

  int Count() const { return static_cast<int>(Rows.size()); }
  std::set<int> Selected() const {
    std::set<int> out = Committed;
    for (int r : Current)
      if (CurrentSelects)
        out.insert(r);
      else
        out.erase(r);
    return out;
  }
  // The rows a delete or an export of the selected records takes: those
  // shown selected where there are any, else the framed row.
  std::vector<int> Chosen() const {
    const std::set<int> selected = Selected();
    if (!selected.empty()) return {selected.begin(), selected.end()};
    return {Framed};
  }
  void SelectOnly(int row) {
    Committed.clear();
    Current = {row};
    CurrentSelects = true;
    Anchor = row;
  }
  void RemoveRow(int row) {
    Rows.erase(Rows.begin() + row);
    auto shift = [row](std::set<int>& rows) {
      std::set<int> out;
      for (int r : rows)
        if (r != row) out.insert(r > row ? r - 1 : r);
      rows = out;
    };
    shift(Committed);
    shift(Current);
  }
  // Posts what is pending (the dataset does so when the row is left).
  void Post() {
    Insert = -1;
    EditRow = -1;
  }
  // Leaving the row: an inserted row nothing was typed into goes; a row
  // inserted or edited is posted. Answers the target row as it then is.
  int Leave(int target) {
    if (Insert >= 0 && !InsertTouched) {
      const int gone = Insert;
      Insert = -1;
      RemoveRow(gone);
      if (target > gone) --target;
    }
    Post();
    return target;
  }
  void Cancel() {
    if (Insert >= 0) {
      const int gone = Insert;
      Insert = -1;
      RemoveRow(gone);
      Framed = std::min(gone, Count() - 1);
    } else if (EditRow >= 0) {
      Rows[static_cast<size_t>(EditRow)] = EditOriginal;
      EditRow = -1;
    }
  }
};

// ---------------------------------------------------------------------------
// The walk

struct Failure {
  size_t Step;
  std::string What;
  bool TimeUp = false;  // the walk's time ran out at this step, nothing failed
};

// When a walk must stop; the walk and the shrink stop at it.
using Clock = std::chrono::steady_clock;
Clock::time_point Deadline = Clock::time_point::max();

class GridWalk {
 public:
  GridWalk(int rows, unsigned tableSeed) : FRows(rows), FTableSeed(tableSeed) {}

  // Runs the steps on a fresh editor; the first step at which the editor and
  // the model part, or nothing.
  std::optional<Failure> Play(const std::vector<Step>& steps) {
    TempDir dir;
    FDir = dir.Path;
    FMain = FDir / "walk.vtd";
    FCopy.clear();
    Model model;
    std::vector<FileRow> start = ParseRows(Run("/usr/bin/python3 '" + TableScript.string() + "' make '" +
                                               FMain.string() + "' " + std::to_string(FRows) + " " +
                                               std::to_string(FTableSeed)));
    model.Files[FMain] = start;
    InstallExportForms();
    TMainForm form(QStringList{QString::fromStdString(FMain.string())});
    form.resize(640, 360);
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form)) return Failure{0, "the editor's window never became active"};
    FForm = &form;
    FView = form.gVTD_View();
    FGrid = FView->DataController();
    FSite = FView->Site();
    FSite->setFocus();
    model.Columns = FView->ColumnCount();
    // The texts the grid shows for the file's values are taken from it once,
    // at the start: the walk checks that they go where the user moves them.
    for (int r = 0; r < FGrid->rowCount(); ++r) {
      model.Rows.push_back({start[static_cast<size_t>(r)], ShownRow(r)});
      model.KnownShown[model.Rows.back().File] = model.Rows.back().Shown;
    }
    if (FRows > 1) model.NullShown = ShownRow(1);
    model.SelectOnly(0);
    // A box no step asked for (an error) is told as the walk's failure and
    // closed, so that the walk never waits on it.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || !FPoll.isNull()) return;
      FUnexpected = box->text().toStdString();
      box->reject();
    });
    watchdog.start(500);
    FUnexpected.clear();
    if (auto failure = Compare(model)) return Failure{0, "at the start: " + *failure};
    for (size_t i = 0; i < steps.size(); ++i) {
      if (Clock::now() >= Deadline) return Failure{i, "the time ran out", true};
      if (std::getenv("GRID_WALK_TRACE")) std::fprintf(stderr, "%s ...\n", steps[i].Text().c_str());
      model.Changed.reset();
      model.Brought.reset();
      try {
        Apply(steps[i], model);
      } catch (const std::exception& e) {
        return Failure{i, steps[i].Text() + ": " + e.what()};
      }
      if (model.Changed && !OnScreen(*model.Changed))
        return Failure{i, steps[i].Text() + " changed row " + std::to_string(*model.Changed) + " off screen"};
      if (std::getenv("GRID_WALK_TRACE")) {
        std::string selected;
        for (int r : FView->SelectedRows()) selected += " " + std::to_string(r);
        std::fprintf(stderr, "%s: framed %d, selected%s\n", steps[i].Text().c_str(), FGrid->FocusedRow(),
                     selected.c_str());
      }
      if (!FUnexpected.empty()) return Failure{i, steps[i].Text() + " brought up \"" + FUnexpected + "\""};
      if (model.Brought && model.Count() > 0) {
        if (!OnScreen(*model.Brought))
          return Failure{i, steps[i].Text() + " left row " + std::to_string(*model.Brought) + " off screen"};
        model.Top = FSite->rowAt(0);
      }
      if (auto failure = Compare(model)) return Failure{i, "after " + steps[i].Text() + ": " + *failure};
    }
    FForm = nullptr;
    return std::nullopt;
  }

 private:
  std::vector<QString> ShownRow(int row) const {
    std::vector<QString> shown;
    for (int c = 0; c < FGrid->columnCount(); ++c) shown.push_back(FGrid->data(FGrid->index(row, c), Qt::DisplayRole).toString());
    return shown;
  }

  std::optional<std::string> Compare(const Model& model) const {
    if (FGrid->rowCount() != model.Count())
      return "the grid shows " + std::to_string(FGrid->rowCount()) + " rows, the model " +
             std::to_string(model.Count());
    if (model.Count() > 0 && FGrid->FocusedRow() != model.Framed)
      return "the grid frames row " + std::to_string(FGrid->FocusedRow()) + ", the model " +
             std::to_string(model.Framed);
    if (model.Count() > 0 && FSite->currentIndex().row() != model.Framed)
      return "the frame is drawn on row " + std::to_string(FSite->currentIndex().row());
    if (FSite->Editing() != model.Open.has_value())
      return model.Open ? "no cell editor is open, the model's is" : "a cell editor is open, the model has none";
    if (model.Count() > 0 && FSite->rowAt(0) != model.Top)
      return "the window shows the rows from " + std::to_string(FSite->rowAt(0)) + ", the model from " +
             std::to_string(model.Top);
    if (model.Count() > 0) {
      const std::set<int> selected = model.Selected();
      if (FView->SelectedRows() != std::vector<int>(selected.begin(), selected.end()))
        return "the grid shows rows " + Rows(FView->SelectedRows()) + "selected, the model " +
               Rows({selected.begin(), selected.end()});
      if (FView->ChosenRows() != model.Chosen())
        return "a delete or an export would take rows " + Rows(FView->ChosenRows()) + "where the model's takes " +
               Rows(model.Chosen());
    }
    // The rows near the frame and at both ends (all of a small table).
    std::set<int> rows;
    for (int r = model.Framed - 15; r <= model.Framed + 15; ++r) rows.insert(r);
    for (int r = 0; r < 5; ++r) rows.insert({r, model.Count() - 1 - r});
    for (int r : rows) {
      if (r < 0 || r >= model.Count()) continue;
      const std::vector<QString> shown = ShownRow(r);
      const auto& expected = model.Rows[static_cast<size_t>(r)].Shown;
      for (size_t c = 0; c < shown.size(); ++c)
        if (shown[c] != expected[c])
          return "row " + std::to_string(r) + " column " + std::to_string(c) + " shows \"" + shown[c].toStdString() +
                 "\", the model \"" + expected[c].toStdString() + "\"";
    }
    return std::nullopt;
  }

  static std::string Rows(const std::vector<int>& rows) {
    std::string out;
    for (int r : rows) out += std::to_string(r) + " ";
    return out;
  }

  static std::optional<std::string> CompareFile(const fs::path& file, const std::vector<FileRow>& expected) {
    const std::vector<FileRow> read = ReadTable(file);
    if (read.size() != expected.size())
      return file.filename().string() + " holds " + std::to_string(read.size()) + " rows, the model " +
             std::to_string(expected.size());
    for (size_t r = 0; r < read.size(); ++r)
      for (size_t c = 0; c < read[r].size(); ++c)
        if (read[r][c] != expected[r][c])
          return file.filename().string() + " row " + std::to_string(r) + " field " + std::to_string(c) + " holds " +
                 read[r][c].value_or("null") + ", the model " + expected[r][c].value_or("null");
    return std::nullopt;
  }

  static std::vector<FileRow> FileRows(const Model& model) {
    std::vector<FileRow> rows;
    for (const ModelRow& row : model.Rows) rows.push_back(row.File);
    return rows;
  }

  // Answers the message box the next event brings up, by a key or a click
  // as the user would.
  // A box shown before its buttons are there is polled again; one that
  // never gets them is the walk's failure.
  void AnswerNextBox(std::function<void(QMessageBox&)> answer, QMessageBox::StandardButton needs = QMessageBox::NoButton) {
    auto* poll = new QTimer(FForm);
    FPoll = poll;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [this, poll, answer, needs, tries] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      const bool ready = needs == QMessageBox::NoButton || box->button(needs) != nullptr;
      if (!ready && ++*tries < 300) return;
      poll->stop();
      poll->deleteLater();
      if (ready) return answer(*box);
      FUnexpected = box->text().toStdString();
      box->reject();
    });
    poll->start(10);
  }

  // The main window has the keys back once a message box has gone.
  void Activate() {
    QApplication::setActiveWindow(FForm);
    if (!QTest::qWaitForWindowActive(FForm)) throw std::runtime_error("the editor's window is not active");
  }

  void Menu(char menuKey, char itemKey) {
    Activate();
    QTest::keyClick(FForm, static_cast<Qt::Key>(Qt::Key_A + (menuKey - 'a')), Qt::AltModifier);
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000))
      throw std::runtime_error("the menu did not open");
    QTest::keyClick(QApplication::activePopupWidget(), static_cast<Qt::Key>(Qt::Key_A + (itemKey - 'a')));
  }

  void Settle() {
    QTest::qWait(1);
    QApplication::processEvents();
  }

  // How many rows the window shows whole.
  int Fits() const {
    return std::max(FSite->viewport()->height() / FSite->verticalHeader()->defaultSectionSize(), 1);
  }

  // The window shows rows as far down as to fill it with the last.
  void Clamp(Model& m) const { m.Top = std::clamp(m.Top, 0, std::max(m.Count() - Fits(), 0)); }

  // The step shows the row: the window scrolls to it where it was not on
  // screen (how far, at the window's bottom, the table widget decides: the
  // model takes the window where it then is, the row on screen).
  void Ensure(Model& m, int row) const {
    if (row < 0 || row >= m.Count()) return;
    m.Brought = row;
  }

  // Most of the row is in the window.
  bool OnScreen(int row) const {
    const QRect rect = FSite->visualRect(FGrid->index(row, std::max(FSite->currentIndex().column(), 0)));
    return rect.isValid() && rect.top() >= 0 && rect.top() + rect.height() / 2 < FSite->viewport()->height();
  }

  // The row the current moves to by a key, as the table widget moves it.
  int KeyTarget(const Model& m, Qt::Key key, Qt::KeyboardModifiers mods, int& column) const {
    const int last = m.Count() - 1;
    const int rowHeight = FSite->verticalHeader()->defaultSectionSize();
    const int page = FSite->viewport()->height();
    const bool ctrl = mods & Qt::ControlModifier;
    column = m.Column;
    switch (key) {
      case Qt::Key_Up: return std::max(m.Framed - 1, 0);
      case Qt::Key_Down: return std::min(m.Framed + 1, last);
      case Qt::Key_Left: column = std::max(m.Column - 1, 0); return m.Framed;
      case Qt::Key_Right: column = std::min(m.Column + 1, m.Columns - 1); return m.Framed;
      case Qt::Key_Home: column = 0; return ctrl ? 0 : m.Framed;
      case Qt::Key_End: column = m.Columns - 1; return ctrl ? last : m.Framed;
      case Qt::Key_PageDown: {
        const int row = (m.Framed * rowHeight + page) / rowHeight;
        return row > last ? last : row;
      }
      case Qt::Key_PageUp: {
        // From the bottom of the current cell, which the grid line leaves out.
        const int bottom = m.Framed * rowHeight + rowHeight - 1 - (FSite->showGrid() ? 1 : 0);
        const int y = bottom - page;
        return y < 0 ? 0 : y / rowHeight;
      }
      default: return m.Framed;
    }
  }

  // Leaves the framed row for the target, which the window has shown: an
  // inserted row nothing was typed into goes, and the frame is set again on
  // the target as it then is (after the row a Shift move starts from), each
  // shown in turn. Answers the target row as it then is.
  int LeaveFor(Model& m, int target, bool extend) const {
    const int dropped = m.Insert >= 0 && !m.InsertTouched ? m.Insert : -1;
    target = m.Leave(target);
    if (dropped >= 0) {
      Clamp(m);
      Ensure(m, extend ? std::min(dropped, m.Count() - 1) : target);
      Ensure(m, target);
    }
    return target;
  }

  void MoveTo(Model& m, int target, int column, bool extend) {
    if (target == m.Framed && column == m.Column) return;  // the widget does nothing
    Ensure(m, target);
    if (target != m.Framed) target = LeaveFor(m, target, extend);
    m.Framed = target;
    m.Column = column;
    if (extend) {
      m.Current.clear();
      for (int r = std::min(m.Anchor, target); r <= std::max(m.Anchor, target); ++r) m.Current.insert(r);
      m.CurrentSelects = true;
    } else {
      m.SelectOnly(target);
    }
  }

  void InsertRow(Model& m) {
    m.Framed = m.Leave(m.Framed);
    Clamp(m);
    const int at = std::max(m.Framed, 0);
    ModelRow row;
    row.File.assign(static_cast<size_t>(m.Columns), std::nullopt);
    row.Shown = m.NullShown;
    m.Rows.insert(m.Rows.begin() + at, row);
    m.Insert = at;
    m.InsertTouched = false;
    m.Framed = at;
    m.SelectOnly(at);
    Ensure(m, at);
  }

  // Escape or the navigator's Cancel: the row being edited is shown while
  // its values go back; an inserted row goes. One the user had taken out
  // of the selection (Ctrl+click, Ctrl+Space) goes without selecting the
  // row framed after it: the grid
  // shows the rows that were selected besides it, maybe none, and a delete
  // or an export takes the framed row then.
  void CancelRow(Model& m) const {
    const bool pending = m.Insert >= 0;
    const bool insertSelected = pending && m.Selected().count(m.Insert) > 0;
    const int edited = m.EditRow;
    if (pending || edited >= 0) Ensure(m, m.Framed);
    m.Cancel();
    if (pending) {
      Clamp(m);
      Ensure(m, m.Framed);
      if (m.Count() > 0 && insertSelected) m.SelectOnly(m.Framed);
    } else if (edited >= 0) {
      m.Changed = edited;
    }
  }

  // A value given to the framed cell by keys: the row is being edited (an
  // inserted one now has something typed into it) until it is left.
  static void SetCell(Model& m, int column, std::optional<std::string> value, const QString& shown) {
    if (m.Insert == m.Framed) {
      m.InsertTouched = true;
    } else if (m.EditRow != m.Framed) {
      m.Post();
      m.EditRow = m.Framed;
      m.EditOriginal = m.Rows[static_cast<size_t>(m.Framed)];
    }
    ModelRow& row = m.Rows[static_cast<size_t>(m.Framed)];
    row.File[static_cast<size_t>(column)] = std::move(value);
    row.Shown[static_cast<size_t>(column)] = shown;
    m.KnownShown[row.File] = row.Shown;
    m.Changed = m.Framed;
  }

  // Opens the framed cell's editor by a key (its first typed character, or
  // F2 or Backspace), types the rest into it once the window manager has
  // given the window the keys back, and writes the value with Return.
  void TypeIntoCell(const std::function<void()>& open, const std::string& rest) {
    Activate();
    open();
    if (!QTest::qWaitFor([&] { return FSite->Editing() && QApplication::focusWidget() != FSite; }, 3000))
      throw std::runtime_error("the cell's editor did not open");
    for (char ch : rest) QTest::keyClick(QApplication::focusWidget(), ch);
    Settle();
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClick(editor != nullptr ? editor : FSite, Qt::Key_Return);
    Settle();
  }

  // The text an editor of the text or number column starts with.
  static std::string OriginalText(const Model& m, int row, int column) {
    return m.Rows[static_cast<size_t>(row)].File[static_cast<size_t>(column)].value_or("");
  }

  // What typing the digits into column 0 (text) or 1 (a whole number) gives.
  static std::string TypedValue(int column, const std::string& digits) {
    return column == 0 ? "w" + digits : std::to_string(std::stoi(digits));
  }

  // Answers the delete's question, noting what it said and whether the row
  // it asks about was on screen.
  void AnswerDelete(const Model& m, bool yes) {
    FAsked.reset();
    const std::vector<int> chosen = m.Count() > 0 ? m.Chosen() : std::vector<int>{};
    AnswerNextBox([this, chosen, yes](QMessageBox& box) {
      Asked asked{box.text().toStdString(), false};
      if (chosen.size() == 1) {
        const QRect row = FSite->visualRect(FGrid->index(chosen.front(), 0));
        asked.RowOnScreen = row.isValid() && row.top() >= 0 && row.bottom() < FSite->viewport()->height();
      }
      FAsked = asked;
      Answer(yes)(box);
    });
  }

  // The question before a delete shows the one row it would take, or counts
  // the rows; then the rows go.
  void DeleteRows(Model& m, bool yes) {
    if (m.Count() == 0) return;
    const std::vector<int> chosen = m.Chosen();
    if (chosen.size() == 1) Ensure(m, chosen.front());
    if (!FAsked) throw std::runtime_error("the delete asked nothing");
    if (chosen.size() == 1 && !FAsked->RowOnScreen)
      throw std::runtime_error("the delete asked about row " + std::to_string(chosen.front()) +
                               ", which is not on screen");
    if (chosen.size() > 1 && FAsked->Text.find(std::to_string(chosen.size())) == std::string::npos)
      throw std::runtime_error("the delete of " + std::to_string(chosen.size()) + " rows asked \"" + FAsked->Text +
                               "\"");
    if (!yes) return;
    if (m.Insert >= 0 && m.Insert == m.Framed) {
      m.Cancel();
    } else {
      std::vector<int> rows = chosen;
      m.Post();
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) m.RemoveRow(*it);
      m.Framed = std::min(rows.front(), m.Count() - 1);
    }
    m.SelectOnly(std::max(m.Framed, 0));
    Clamp(m);
    Ensure(m, m.Framed);
  }

  void Apply(const Step& step, Model& m) {
    ApplyStep(step, m);
    Settle();
    // A box the step did not bring up is not answered by a later step.
    delete FPoll.data();
  }

  // The widget an open editor's keys go to: the one with the focus.
  QWidget* EditorFocus() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !FSite->isAncestorOf(focus)) throw std::runtime_error("the open cell editor has no focus");
    return focus;
  }

  // Return or Escape into the open editor: it closes on its cell, brought on
  // screen first, with the typed text written or dropped.
  void KeyIntoOpenEditor(Model& m, bool write) {
    QTest::keyClick(EditorFocus(), write ? Qt::Key_Return : Qt::Key_Escape);
    const Model::OpenEditor open = *m.Open;
    m.Open.reset();
    Ensure(m, open.Row);
    if (!write || open.Text == open.Original) return;
    const std::string value = open.Column == 0 ? open.Text : std::to_string(std::stoi(open.Text));
    SetCell(m, open.Column, value, QString::fromStdString(value));
  }

  // A step that is no key into the open editor comes after the user ended
  // it with Return, which must write on screen.
  void EndOpenEditor(Model& m) {
    KeyIntoOpenEditor(m, true);
    Settle();
    if (m.Changed && !OnScreen(*m.Changed))
      throw std::runtime_error("Return into the open editor changed row " + std::to_string(*m.Changed) +
                               " off screen");
    if (!OnScreen(*m.Brought))
      throw std::runtime_error("Return into the open editor left row " + std::to_string(*m.Brought) + " off screen");
    if (FSite->Editing()) throw std::runtime_error("Return left the cell editor open");
    m.Top = FSite->rowAt(0);
    m.Changed.reset();
    m.Brought.reset();
  }

  // Turns the wheel over the rows: the view scrolls, the frame, the
  // selection and an open editor stay.
  void TurnWheel(Model& m, int notches) {
    const QPoint at = FSite->viewport()->rect().center();
    QWheelEvent wheel(at, FSite->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FSite->viewport(), &wheel);
    // How far a notch goes is the desktop's setting: the model takes the
    // window where the wheel left it, in the direction turned.
    if (m.Count() == 0) return;
    const int top = FSite->rowAt(0);
    if ((notches > 0 && top < m.Top) || (notches < 0 && top > m.Top) || top > std::max(m.Count() - Fits(), 0) ||
        top < 0)
      throw std::runtime_error("the wheel took the window from row " + std::to_string(m.Top) + " to " +
                               std::to_string(top));
    m.Top = top;
  }

  void ApplyStep(const Step& step, Model& m) {
    const Qt::KeyboardModifiers mods = ModsOf(step.Mods);
    const bool intoEditor = step.Kind == "wheel" || step.Kind == "more" ||
                            (step.Kind == "key" && (step.Arg == "Return" || step.Arg == "Escape"));
    if (m.Open && !intoEditor) EndOpenEditor(m);
    if (step.Kind == "key") {
      if (m.Open) {
        KeyIntoOpenEditor(m, step.Arg == "Return");
      } else if (step.Arg == "Insert") {
        QTest::keyClick(FSite, Qt::Key_Insert);
        InsertRow(m);
      } else if (step.Arg == "Escape") {
        QTest::keyClick(FSite, Qt::Key_Escape);
        CancelRow(m);
      } else if (step.Arg == "Return") {
        QTest::keyClick(FSite, Qt::Key_Return);
      } else if (m.Count() == 0) {
        return;
      } else if (step.Arg == "Delete") {
        // Delete alone empties the framed cell, wherever the wheel took the
        // window: it is shown emptied.
        QTest::keyClick(FSite, Qt::Key_Delete);
        Ensure(m, m.Framed);
        SetCell(m, m.Column, std::nullopt, m.NullShown[static_cast<size_t>(m.Column)]);
      } else if (step.Arg == "Backspace") {
        // Backspace types nothing into the cell and opens no editor.
        QTest::keyClick(FSite, Qt::Key_Backspace);
      } else if (step.Arg == "Tab") {
        // Along the row, then on to the next row's first cell (back to the
        // last cell of the row before with Shift), round from the table's
        // last cell to its first.
        const bool back = mods & Qt::ShiftModifier;
        QTest::keyClick(FSite, back ? Qt::Key_Backtab : Qt::Key_Tab, mods);
        int row = m.Framed, column = m.Column + (back ? -1 : 1);
        if (column < 0) {
          row = row > 0 ? row - 1 : m.Count() - 1;
          column = m.Columns - 1;
        } else if (column >= m.Columns) {
          row = row < m.Count() - 1 ? row + 1 : 0;
          column = 0;
        }
        MoveTo(m, row, column, false);
      } else if (step.Arg == "A") {
        QTest::keyClick(FSite, Qt::Key_A, Qt::ControlModifier);
        m.Committed.clear();
        m.Current.clear();
        for (int r = 0; r < m.Count(); ++r) m.Current.insert(r);
        m.CurrentSelects = true;
      } else if (step.Arg == "Space") {
        // Ctrl+Space adds the framed row to the selection or takes it out.
        QTest::keyClick(FSite, Qt::Key_Space, Qt::ControlModifier);
        Ensure(m, m.Framed);
        const std::set<int> selected = m.Selected();
        m.Committed = selected;
        m.Current = {m.Framed};
        m.CurrentSelects = !selected.count(m.Framed);
      } else {
        const auto key = std::find_if(MoveKeys.begin(), MoveKeys.end(), [&](auto& k) { return k.first == step.Arg; });
        if (key == MoveKeys.end()) throw std::invalid_argument("no key " + step.Arg);
        int column = 0;
        const int target = KeyTarget(m, key->second, mods, column);
        QTest::keyClick(FSite, key->second, mods);
        MoveTo(m, target, column, mods & Qt::ShiftModifier);
      }
    } else if (step.Kind == "wheel") {
      TurnWheel(m, std::stoi(step.Arg));
    } else if (step.Kind == "open") {
      // F2 on the framed cell and a value typed, the editor left open; only
      // the text and number columns take digits.
      if (m.Count() == 0 || m.Column > 1) return;
      const std::string value = TypedValue(m.Column, step.Arg);
      Activate();
      QTest::keyClick(FSite, Qt::Key_F2);
      if (!QTest::qWaitFor([&] { return FSite->Editing() && QApplication::focusWidget() != FSite; }, 3000))
        throw std::runtime_error("the cell's editor did not open");
      for (char ch : value) QTest::keyClick(QApplication::focusWidget(), ch);
      Ensure(m, m.Framed);
      m.Open = Model::OpenEditor{m.Framed, m.Column, value, OriginalText(m, m.Framed, m.Column), false};
      m.Changed = m.Framed;
    } else if (step.Kind == "more") {
      // Digits typed into the open editor, wherever the wheel took the
      // window: they are seen going in.
      if (!m.Open) return;
      const std::string text = (m.Open->AllSelected ? std::string() : m.Open->Text) + step.Arg;
      if (text.size() > 9) return;
      for (char ch : step.Arg) QTest::keyClick(EditorFocus(), ch);
      m.Open->Text = text;
      m.Open->AllSelected = false;
      Ensure(m, m.Open->Row);
      m.Changed = m.Open->Row;
    } else if (step.Kind == "clickframed") {
      // A plain click on the framed cell of a row shown selected opens its
      // editor once the double-click time has passed, its text all
      // selected; the wheel turned at once may take the cell off screen
      // meanwhile, and then no editor opens.
      if (m.Count() == 0 || m.Column > 1) return;
      const QModelIndex cell = FGrid->index(m.Framed, m.Column);
      FSite->scrollTo(cell);
      Ensure(m, m.Framed);
      Settle();
      const bool selected = m.Selected().count(m.Framed) > 0;
      QTest::mouseClick(FSite->viewport(), Qt::LeftButton, Qt::NoModifier, FSite->visualRect(cell).center());
      m.SelectOnly(m.Framed);
      m.Top = FSite->rowAt(0);
      const int notches = std::stoi(step.Arg);
      if (notches != 0) {
        m.Brought.reset();
        TurnWheel(m, notches);
      }
      // Whether the user still sees the cell when the double-click time ends.
      const bool shown = FSite->viewport()->rect().intersects(FSite->visualRect(cell));
      QTest::qWait(QApplication::doubleClickInterval() + 100);
      if (selected && shown) {
        const std::string original = OriginalText(m, m.Framed, m.Column);
        m.Open = Model::OpenEditor{m.Framed, m.Column, original, original, true};
        Ensure(m, m.Framed);
      }
    } else if (step.Kind == "header") {
      // A click on a row's header selects that row alone and frames it, in
      // the leftmost column the window shows.
      if (m.Count() == 0) return;
      int row = std::stoi(step.Arg) % m.Count();
      FSite->scrollTo(FGrid->index(row, std::max(m.Column, 0)));
      Ensure(m, row);
      Settle();
      QHeaderView* header = FSite->verticalHeader();
      const int column = std::max(FSite->columnAt(FSite->isRightToLeft() ? FSite->viewport()->width() - 1 : 0), 0);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
      if (row != m.Framed) row = LeaveFor(m, row, false);
      m.Framed = row;
      m.Column = column;
      m.SelectOnly(row);
    } else if (step.Kind == "click") {
      if (m.Count() < 2) return;
      int row = std::stoi(step.Arg) % m.Count();
      // A plain or Shift click on the framed cell would open its editor; a
      // Ctrl+click there takes the row out of the selection or adds it.
      if (row == m.Framed && !(mods & Qt::ControlModifier)) row = (row + 1) % m.Count();
      const QModelIndex cell = FGrid->index(row, 0);
      FSite->scrollTo(cell);
      Ensure(m, row);
      Settle();
      QTest::mouseClick(FSite->viewport(), Qt::LeftButton, mods, FSite->visualRect(cell).center());
      if (mods & Qt::ControlModifier) {
        const int target = row == m.Framed ? row : LeaveFor(m, row, false);
        const std::set<int> selected = m.Selected();
        m.Committed = selected;
        m.Current = {target};
        m.CurrentSelects = !selected.count(target);
        m.Anchor = target;
        m.Framed = target;
        m.Column = 0;
      } else {
        MoveTo(m, row, 0, mods & Qt::ShiftModifier);
      }
    } else if (step.Kind == "nav") {
      const std::map<std::string, TcxNavigatorButton> buttons = {
          {"first", nbFirst},   {"prior", nbPrior},   {"next", nbNext}, {"last", nbLast},
          {"insert", nbInsert}, {"delete", nbDelete}, {"post", nbPost}, {"cancel", nbCancel}};
      QToolButton* button = FView->Navigator()->Button(buttons.at(step.Arg));
      if (step.Arg == "delete") AnswerDelete(m, step.Mods == "yes");
      const bool enabled = button->isEnabled();
      QTest::mouseClick(button, Qt::LeftButton);
      if (!enabled) return;
      if (step.Arg == "insert") return InsertRow(m);
      if (step.Arg == "delete") return DeleteRows(m, step.Mods == "yes");
      if (step.Arg == "post") return m.Post();
      if (step.Arg == "cancel") return CancelRow(m);
      if (m.Count() == 0) return;
      int target = m.Framed;
      if (step.Arg == "first") target = 0;
      if (step.Arg == "last") target = m.Count() - 1;
      // The dataset leaves the row first, then steps from where it is.
      if (step.Arg == "prior" || step.Arg == "next") {
        const int from = m.Leave(m.Framed);
        target = step.Arg == "prior" ? std::max(from - 1, 0) : from + 1;
      } else {
        target = m.Leave(target);
      }
      target = std::min(target, m.Count() - 1);
      m.Framed = target;
      m.SelectOnly(target);
      Clamp(m);
      Ensure(m, target);
    } else if (step.Kind == "type") {
      if (m.Count() == 0) return;
      const int column = std::stoi(step.Arg);
      const std::string value = TypedValue(column, step.Mods);
      QTest::keyClick(FSite, Qt::Key_Home);
      if (column == 1) QTest::keyClick(FSite, Qt::Key_Right);
      TypeIntoCell([&] { QTest::keyClick(FSite, value.front()); }, value.substr(1));
      if (column == 1 || m.Column != 0) m.SelectOnly(m.Framed);
      m.Column = column;
      Ensure(m, m.Framed);
      SetCell(m, column, value, QString::fromStdString(value));
    } else if (step.Kind == "typehere" || step.Kind == "f2") {
      // Typed into the framed cell where it is, wherever the wheel took the
      // window: the first key, or F2 first, opens its editor there. Only the
      // text and number columns take digits.
      if (m.Count() == 0 || m.Column > 1) return;
      const std::string value = TypedValue(m.Column, step.Arg);
      if (step.Kind == "f2")
        TypeIntoCell([this] { QTest::keyClick(FSite, Qt::Key_F2); }, value);
      else
        TypeIntoCell([&] { QTest::keyClick(FSite, value.front()); }, value.substr(1));
      Ensure(m, m.Framed);
      SetCell(m, m.Column, value, QString::fromStdString(value));
    } else if (step.Kind == "delete") {
      AnswerDelete(m, step.Arg == "yes");
      QTest::keyClick(FSite, Qt::Key_Delete, Qt::ControlModifier);
      DeleteRows(m, step.Arg == "yes");
    } else if (step.Kind == "save") {
      Menu('f', 's');
      Settle();
      m.Post();
      m.Files[FMain] = FileRows(m);
      if (auto failure = CompareFile(FMain, m.Files[FMain])) throw std::runtime_error(*failure);
    } else if (step.Kind == "saveas") {
      const fs::path copy = FDir / (step.Arg == "xml" ? "copy.xml" : "copy.vtd");
      {
        DialogAnswer answer(copy.u16string());
        Menu('f', 'a');
        Settle();
      }
      m.Post();
      m.Files[copy] = FileRows(m);
      FCopy = copy;
      if (auto failure = CompareFile(copy, m.Files[copy])) throw std::runtime_error(*failure);
    } else if (step.Kind == "export") {
      // The editor posts the row being edited before the export reads the
      // table, as before a save: the file holds what the grid shows.
      ExportSelected(m);
      m.Post();
    } else if (step.Kind == "reopen") {
      const bool copy = step.Arg == "copy" && !FCopy.empty();
      const fs::path file = copy ? FCopy : FMain;
      m.Post();
      // Unsaved changes are let go; any other box is the walk's failure.
      // The button itself is pressed: a mouse click could land before the
      // box has laid its buttons out, and the question would stay.
      AnswerNextBox([](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, QMessageBox::No);
      {
        DialogAnswer answer(file.u16string());
        // A shortcut reaches only the active window, which a box just closed
        // may not have given back yet.
        Activate();
        QTest::keyClick(FForm, Qt::Key_O, Qt::ControlModifier);
        Settle();
      }
      const std::vector<FileRow> rows = m.Files.at(file);
      // The shown texts of a row follow its values, which a reopened table
      // reads back: rows the model knows keep theirs.
      std::vector<ModelRow> next;
      for (const FileRow& row : rows) next.push_back({row, ShownOf(m, row)});
      m.Rows = next;
      FMain = file;
      m.Framed = m.Rows.empty() ? -1 : 0;
      m.Column = 0;
      m.Top = 0;
      m.SelectOnly(0);
      FSite->setFocus();
    }
  }

  // Tools > Export data of "Selected records only" into a text file, its
  // wizard walked with its buttons, and OK pressed where the run waits with
  // its notes: the file holds the rows the model chose (their text and
  // number, as Python's csv module reads them).
  void ExportSelected(const Model& m) {
    if (m.Count() == 0) return;
    const fs::path out = FDir / "selected.txt";
    std::error_code error;
    fs::remove(out, error);
    bool shown = false;
    QPointer<QTimer> poll = new QTimer(FForm);
    QObject::connect(poll, &QTimer::timeout, [&] {
      if (auto* progress = qobject_cast<TfrmZAZProcess*>(QApplication::activeModalWidget());
          progress != nullptr && progress->isVisible() && progress->btnCancel->text() == QStringLiteral("&OK")) {
        poll->stop();
        progress->btnCancel->click();
        return;
      }
      auto* wizard = qobject_cast<TfrmZAZWizard*>(QApplication::activeModalWidget());
      if (wizard == nullptr || !wizard->isVisible() || shown) return;
      shown = true;
      for (Integer step = 0; step != wizard->Step();) {
        step = wizard->Step();
        if (auto* only = wizard->findChild<QCheckBox*>(QStringLiteral("cbSelectedRecord")); only != nullptr &&
            only->isVisible() && !only->isChecked())
          only->click();
        if (step < WizardStepCount) wizard->findChild<QAbstractButton*>(QStringLiteral("btnNext"))->click();
      }
      auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("edFileName"));
      name->selectAll();
      QTest::keyClicks(name, QString::fromStdString(out.string()));
      QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start(10);
    Menu('t', 'e');
    Settle();
    delete poll.data();
    if (!shown) throw std::runtime_error("the export's wizard did not come");
    const std::vector<FileRow> rows =
        ParseRows(Run("/usr/bin/python3 '" + TableScript.string() + "' text '" + out.string() + "'"));
    const std::vector<int> chosen = m.Chosen();
    std::string expected, read;
    for (int r : chosen)
      for (size_t c = 0; c < 2; ++c) expected += m.Rows[static_cast<size_t>(r)].File[c].value_or("") + "|";
    for (const FileRow& row : rows)
      for (size_t c = 0; c < 2; ++c) read += (c < row.size() ? row[c].value_or("") : "(none)") + "|";
    // A table of thousands is told by its beginning.
    auto cut = [](const std::string& text) { return text.size() > 300 ? text.substr(0, 300) + "..." : text; };
    if (rows.size() != chosen.size() || read != expected)
      throw std::runtime_error("the export of the selected records wrote " + std::to_string(rows.size()) + " rows \"" +
                               cut(read) + "\", the model chose " + std::to_string(chosen.size()) + " rows " +
                               cut(Rows(chosen)) + "\"" + cut(expected) + "\"");
  }

  // The texts the grid showed for a row of these values when the model last
  // had it; a value typed in the walk shows as typed.
  static std::vector<QString> ShownOf(const Model& m, const FileRow& row) {
    if (const auto known = m.KnownShown.find(row); known != m.KnownShown.end()) return known->second;
    return m.NullShown;  // a row inserted and saved as it was
  }

  static std::function<void(QMessageBox&)> Answer(bool yes) {
    return [yes](QMessageBox& box) { QTest::keyClick(&box, yes ? Qt::Key_Return : Qt::Key_Escape); };
  }

  int FRows;
  unsigned FTableSeed;
  fs::path FDir, FMain, FCopy;
  TMainForm* FForm = nullptr;
  TcxGridDBTableView* FView = nullptr;
  TcxGridDataController* FGrid = nullptr;
  TcxGridSite* FSite = nullptr;
  QPointer<QTimer> FPoll;
  std::string FUnexpected;
  struct Asked {
    std::string Text;
    bool RowOnScreen;
  };
  std::optional<Asked> FAsked;  // the delete's question, as it was shown
};

// The shortest sequence that still fails, by taking out ever smaller runs
// of steps; at the walk's time limit, the shortest found so far.
std::vector<Step> Shrink(GridWalk& walk, std::vector<Step> steps, Failure& failure) {
  steps.resize(failure.Step + 1);
  for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at + chunk <= steps.size();) {
      std::vector<Step> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at), fewer.begin() + static_cast<std::ptrdiff_t>(at + chunk));
      auto f = walk.Play(fewer);
      if (f && f->TimeUp) return steps;
      if (f) {
        steps = fewer;
        steps.resize(f->Step + 1);
        failure = *f;
      } else {
        at += chunk;
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

bool OnX() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

struct WalkCase {
  int Rows;
  unsigned Seed;
};

// Walks one seed; false when the time ran out before its end.
bool Walk(const WalkCase& c, int steps) {
  SCOPED_TRACE("rows " + std::to_string(c.Rows) + ", seed " + std::to_string(c.Seed));
  std::mt19937 rnd(c.Seed);
  const std::vector<Step> sequence = RandomSteps(rnd, steps);
  GridWalk walk(c.Rows, c.Seed);
  std::optional<Failure> failure = walk.Play(sequence);
  if (!failure) return true;
  if (failure->TimeUp) {
    ADD_FAILURE() << "the time ran out at step " << failure->Step + 1 << " of " << sequence.size() << " over "
                  << c.Rows << " rows: the walk was not checked to its end";
    return false;
  }
  Failure shrunk = *failure;
  const std::vector<Step> shortest = Shrink(walk, sequence, shrunk);
  ADD_FAILURE() << "the walk of seed " << c.Seed << " over " << c.Rows << " rows failed: " << failure->What
                << "\nshortest failing sequence (" << shortest.size() << " steps): " << Describe(shortest)
                << "\nwhich fails so: " << shrunk.What << "\nkeep it as a line of grid_walk_kept.txt:\nrows="
                << c.Rows << " seed=" << c.Seed << " : " << Describe(shortest);
  return true;
}

}  // namespace grid_walk

// Random walks over a table of a few rows and one of thousands.
TEST(GridWalk, RandomWalksKeepTheGridTheModelAndTheFilesAlike) {
  if (!grid_walk::OnX()) GTEST_SKIP() << "the walk runs on the xcb platform (ctest's gui_grid_walk_xcb)";
  SetMessageBoxHandler(nullptr);
  // CI's walk: long enough for faults that need a pair of steps to meet
  // (the random steps bring the pairs that matter together on purpose),
  // short enough to end well inside its time limit on two busy cores and
  // in the sanitizer build.
  const int seeds = grid_walk::EnvInt("GRID_WALK_SEEDS", 4);
  const int steps = grid_walk::EnvInt("GRID_WALK_STEPS", 80);
  const unsigned first = static_cast<unsigned>(grid_walk::EnvInt("GRID_WALK_FIRST_SEED", 1));
  // Well inside ctest's own limit, so that a long walk says where it was.
  const int seconds = grid_walk::EnvInt("GRID_WALK_SECONDS", 200);
  const auto start = grid_walk::Clock::now();
  grid_walk::Deadline = start + std::chrono::seconds(seconds);
  for (int i = 0; i < seeds; ++i) {
    const unsigned seed = first + static_cast<unsigned>(i);
    std::printf("grid walk: seed %u, %d steps, over 6 rows and over 3000\n", seed, steps);
    std::fflush(stdout);
    if (!grid_walk::Walk({6, seed}, steps) || !grid_walk::Walk({3000, seed}, steps / 2)) {
      const std::string done = i == 0 ? std::string("none")
                                      : std::to_string(first) + (i > 1 ? " to " + std::to_string(seed - 1) : "");
      std::printf("grid walk: stopped at the limit of %d seconds (GRID_WALK_SECONDS) in seed %u; seeds done: %s\n",
                  seconds, seed, done.c_str());
      std::fflush(stdout);
      break;
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(grid_walk::Clock::now() - start).count();
  std::printf("grid walk: %lld seconds\n", static_cast<long long>(took));
  grid_walk::Deadline = grid_walk::Clock::time_point::max();
}

// Sequences that once failed, replayed every run.
TEST(GridWalk, KeptSequencesPass) {
  if (!grid_walk::OnX()) GTEST_SKIP() << "the walk runs on the xcb platform (ctest's gui_grid_walk_xcb)";
  SetMessageBoxHandler(nullptr);
  std::ifstream in(grid_walk::Here / "grid_walk_kept.txt");
  std::string line;
  int replayed = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    grid_walk::KeptLine kept;
    try {
      kept = grid_walk::ParseKeptLine(line);
    } catch (const std::invalid_argument& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    grid_walk::GridWalk walk(kept.Rows, kept.Seed);
    const std::optional<grid_walk::Failure> failure = walk.Play(kept.Steps);
    EXPECT_FALSE(failure) << line << "\n" << (failure ? failure->What : "");
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

// A kept line is replayed only as written: a misspelt kind, an unknown key
// or modifier, or a line without its rows and seed is refused, never
// replayed as a walk that does nothing.
TEST(GridWalk, UnreadableKeptLinesAreRefused) {
  const char* const refused[] = {
      "rows=6 seed=1 : kye:End:ctrl",         "rows=6 seed=1 : key:Ende:ctrl",
      "rows=6 seed=1 : key:End:alt",          "rows=6 seed=1 : key:End",
      "rows=6 seed=1 : key:Insert:ctrl",      "rows=6 seed=1 : key:Space:",
      "rows=6 seed=1 : click:x1:",            "rows=6 seed=1 : click:12:ctrlshift",
      "rows=6 seed=1 : wheel:3:ctrl",         "rows=6 seed=1 : nav:delete:",
      "rows=6 seed=1 : nav:first:yes",        "rows=6 seed=1 : type:2:5",
      "rows=6 seed=1 : reopen:other:",        "rows=6 seed=1 : delete:yes:, ",
      "rows=6 seed=x : delete:yes:",          "rows=6 : delete:yes:",
      "rows=0 seed=1 : delete:yes:",          "rows=6 seed=1 delete:yes:",
      "rows=6 seed=1 : key:End:ctrl key:Home:", "rows=6 seed=1 : key:Delete:ctrl",
      "rows=6 seed=1 : key:Backspace:shift",  "rows=6 seed=1 : typehere:w1:",
      "rows=6 seed=1 : f2::",                 "rows=6 seed=1 : f2:12:shift",
      "rows=6 seed=1 : export:all:",          "rows=6 seed=1 : open::",
      "rows=6 seed=1 : more:5:ctrl",          "rows=6 seed=1 : clickframed:x:",
      "rows=6 seed=1 : clickframed:3:shift"};
  for (const char* line : refused) EXPECT_THROW(grid_walk::ParseKeptLine(line), std::invalid_argument) << line;
  const grid_walk::KeptLine kept =
      grid_walk::ParseKeptLine("rows=3000 seed=2 : wheel:-4:, header:17:, key:Tab:shift, key:Space:ctrl, delete:no:, "
                               "key:Delete:, key:Backspace:, typehere:7:, f2:12:, export::, open:5:, more:12:, "
                               "clickframed:-3:");
  EXPECT_EQ(kept.Rows, 3000);
  EXPECT_EQ(kept.Seed, 2u);
  EXPECT_EQ(grid_walk::Describe(kept.Steps),
            "wheel:-4:, header:17:, key:Tab:shift, key:Space:ctrl, delete:no:, key:Delete:, key:Backspace:, "
            "typehere:7:, f2:12:, export::, open:5:, more:12:, clickframed:-3:");
}
