// The skin manager: the skin read from a skins table (made by the sqlite3
// program, read through SQLite's library) on a worker thread and applied on
// the GUI thread; the host thread always resumed; controls told of the
// skin once; style controllers applied while skins are off.
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <map>

#include "controls/core/ksSkinLoader.h"
#include "controls/core/ksSkinPainters.h"
#include "controls/ksCheckComboBox.h"
#include "controls/ksLabeledLookupComboBox.h"
#include "controls/ksLabels.h"
#include "controls/ksSkinManager.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/run_program.h"

using namespace controlstest;

namespace {

// Each byte becomes two uppercase hex digits for the X'' blob literal in the script.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A host thread that records what it hears.
struct HostThread : TksHostThread {
  // Atomic so the test thread can read values that another thread wrote; CustomID keeps the last
  // id the manager reported.
  std::atomic<int> CustomID{0};
  std::atomic<int> Resumed{0};
  void SetCustomID(Integer id) override { CustomID = id; }
  // Counts the resumes; every test expects exactly one per read.
  void Resume() override { ++Resumed; }
};

// The skins table in a SQLite file written by the sqlite3 program, and the
// reader hooks over it.
class SkinDatabase {
 public:
  std::map<String, String> Settings;
  std::filesystem::path File;
  sqlite3* Db = nullptr;

  SkinDatabase() {
    File = std::filesystem::temp_directory_path() / ("skins_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(File);
    // Colours are TColor values with red in the low byte, so Window 0xF0C080 shows as QColor(0x80,
    // 0xC0, 0xF0) once applied.
    TksSkinData blue{{{"Window", 0xF0C080}, {"Base", 0xFFF0E0}}};
    // Row 5 holds this skin for version "16.X", row 6 exists only for "15.X", and row 8 is a
    // "16.X" row whose blob is no skin container.
    const std::string script =
        "create table tQZ_SetSkinsProgram (anQId integer, acVersion varchar(10), acName varchar(50), "
        "acStream blob, anLinkId integer);"
        "insert into tQZ_SetSkinsProgram values (5, '16.X', 'Blue', X'" + Hex(WriteSkinContainer(blue)) + "', 0);"
        "insert into tQZ_SetSkinsProgram values (6, '15.X', 'Old', X'00', 0);"
        "insert into tQZ_SetSkinsProgram values (8, '16.X', 'Foreign', X'3C736B696E2F3E', 0);";
    const ProgramResult made = RunProgram({"sqlite3", File.string(), script});
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    // Opened read-only, since the reader hooks only select rows.
    EXPECT_EQ(sqlite3_open_v2(File.string().c_str(), &Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Unlike the ODBC variant, this hook ignores the list name and answers every key from
    // Settings, falling back to the default.
    SkinReader.ReadSetting = [this](const String&, const String& key, const String& def) {
      auto it = Settings.find(key);
      return it == Settings.end() ? def : it->second;
    };
    // Runs whatever select the manager passes, binding the id and version by the parameter names
    // :anQId and :acVersion; a name the statement lacks gives index 0, which SQLite refuses to
    // bind, so that parameter stays NULL.
    SkinReader.ReadSkinRow = [this](StringView sql, Integer id, StringView version, String& name, std::string& blob) {
      sqlite3_stmt* statement = nullptr;
      const std::string text = StringToUtf8(String(sql));
      // A prepare error is thrown as the database component's exception type, the same kind the
      // last case of the resume test throws.
      if (sqlite3_prepare_v2(Db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw EDatabaseError(Utf8ToString(sqlite3_errmsg(Db)));
      }
      const std::string versionText = StringToUtf8(String(version));
      sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":anQId"), id);
      sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":acVersion"), versionText.c_str(), -1,
                        SQLITE_TRANSIENT);
      // Only the first row counts: column 0 must be the name and column 1 the blob, in the
      // manager's select order.
      const bool found = sqlite3_step(statement) == SQLITE_ROW;
      if (found) {
        name = Utf8ToString(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The blob pointer is fetched before its byte count, the order SQLite asks for so that the
        // size matches the returned buffer.
        blob.assign(static_cast<const char*>(sqlite3_column_blob(statement, 1)), size_t(sqlite3_column_bytes(statement, 1)));
      }
      sqlite3_finalize(statement);
      return found;
    };
  }
  ~SkinDatabase() {
    // The hooks capture this and Db, so they are dropped before the handle is closed and the file
    // removed.
    SkinReader = {};
    sqlite3_close(Db);
    std::filesystem::remove(File);
  }
};

// Runs the read and waits for the GUI thread's end of it.
void InitializeAndWait(TksSkinManagerBase& manager, HostThread* host) {
  // WaitForLoad blocks until the read is done; processEvents then runs the part of the load left
  // to the GUI thread's event loop.
  manager.Initialize(scsQZ, host);
  manager.WaitForLoad();
  QCoreApplication::processEvents();
}

// A fresh manager for each test.
struct SkinManagerTest : testing::Test {
  // Finalizing before initializing gives each test a new manager even when an earlier test left
  // one in any state.
  void SetUp() override {
    TksSkinManager::UnitFinalize();
    TksSkinManager::UnitInitialize();
  }
  void TearDown() override {
    // Skins are turned off first so nothing skinned carries over into the reset manager.
    TksSkinManager::Controller().SetEnabled(false);
    TksSkinManager::UnitFinalize();
    TksSkinManager::UnitInitialize();
  }
};

}  // namespace

TEST_F(SkinManagerTest, ReadsTheSkinOnAThreadAndAppliesItOnTheGuiThread) {
  SkinDatabase db;
  // Skins on ("1") and id 5 select the "Blue" row for this version.
  db.Settings = {{u"cxSkinsEnabled", u"1"}, {u"cxSkinsID", u"5"}};
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  QWidget form;  // the application's colours, which the skin sets
  form.resize(240, 70);
  form.setAutoFillBackground(true);
  auto* label = new TkscxLabel(&form);
  label->setText(QStringLiteral("Skinned"));
  label->move(10, 14);
  auto* edit = new QLineEdit(QStringLiteral("SI,HR"), &form);
  edit->setGeometry(80, 10, 140, 24);
  // Made opaque here so the check after the load shows that the skin made it transparent.
  label->SetTransparent(false);
  // Registered before the load, so it is among the controls told of the applied skin.
  manager.AddSpecialControl(label);
  HostThread host;
  InitializeAndWait(manager, &host);
  EXPECT_TRUE(manager.GetEnabled());
  EXPECT_EQ(host.Resumed, 1);
  // Stays 0 on a good read; in the resume test only the id with no row for this version reports a
  // nonzero value.
  EXPECT_EQ(host.CustomID, 0);
  // The skin's 0xF0C080 read with red in the low byte: red 0x80, green 0xC0, blue 0xF0.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(label->SkinInfo().FName, u"UserSkin");
  EXPECT_TRUE(label->SkinInfo().FEnabled);
  form.show();
  // A widget made after the load still gets the skin's colour, so the skin is set in the
  // application palette rather than on the form alone.
  QWidget later;
  EXPECT_EQ(later.palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  SavePicture(form, "skinned_form");
  manager.SetEnabled(false);
  // Turning skins off brings back a window colour other than the skin's.
  EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
}

TEST_F(SkinManagerTest, TheHostThreadIsResumedWhateverTheReadGives) {
  SkinDatabase db;
  struct Case {
    const char16_t* Enabled;
    const char16_t* Id;
    int CustomID;
    bool Skinned;
  };
  // Each case gets a fresh HostThread, so Resumed and CustomID count only that read; in none of
  // them is the skin applied.
  for (const Case& c : std::vector<Case>{{u"true", u"5", 0, false},  // "true" is not "1"
                                         {u"1", u"6", 6, false},     // no row for this version
                                         {u"1", u"8", 0, false},     // a blob that is no skin
                                         {u"1", u"x", 0, false}}) {  // no number
    SCOPED_TRACE(StringToUtf8(c.Id));
    db.Settings = {{u"cxSkinsEnabled", c.Enabled}, {u"cxSkinsID", c.Id}};
    HostThread host;
    InitializeAndWait(TksSkinManager::Controller(), &host);
    EXPECT_EQ(host.Resumed, 1);
    EXPECT_EQ(host.CustomID, c.CustomID);
    EXPECT_EQ(TksSkinManager::Controller().GetEnabled(), c.Skinned);
  }
  // A read that fails in the database still resumes the host.
  db.Settings = {{u"cxSkinsEnabled", u"1"}, {u"cxSkinsID", u"5"}};
  // Replaces the row hook after db was built; db's destructor clears SkinReader anyway.
  SkinReader.ReadSkinRow = [](StringView, Integer, StringView, String&, std::string&) -> bool {
    throw EDatabaseError(u"Connection lost");
  };
  HostThread host;
  InitializeAndWait(TksSkinManager::Controller(), &host);
  EXPECT_EQ(host.Resumed, 1);
  EXPECT_FALSE(TksSkinManager::Controller().GetEnabled());
}

TEST_F(SkinManagerTest, ControlsHearOnceAndStyleControllersApplyWhileOff) {
  struct Counting : QWidget, IksSkinSupport {
    int Heard = 0;
    TksSkinInfo Last;
    void ApplySkinModifications(const TksSkinInfo& info) override {
      ++Heard;
      Last = info;
    }
  };
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  Form form;
  auto* control = new Counting;
  control->setParent(&form);
  manager.AddSpecialControl(control);
  // The second registration of the same control sends no second notice.
  manager.AddSpecialControl(control);
  EXPECT_EQ(control->Heard, 1);

  // A form marked DisableSkin makes its controls hear that skinning and the colour scheme are off,
  // even though the manager itself is on.
  form.setProperty("DisableSkin", true);
  // Applies a skin blob directly, with no database read.
  manager.ApplyNewSkin(WriteSkinContainer({{{"Window", 0x102030}}}), u"Any");
  EXPECT_TRUE(manager.GetEnabled());
  EXPECT_EQ(control->Heard, 2);
  EXPECT_FALSE(control->Last.FEnabled);
  EXPECT_FALSE(control->Last.FUseColorScheme);

  TcxEditStyleController controller;
  controller.Color = 0xEFEAE6;
  auto* edit = new QLineEdit(&form);
  // While skins are on, the controller's colour waits; SetEnabled(false) applies it, and 0xEFEAE6
  // shows as QColor(0xE6, 0xEA, 0xEF).
  manager.AddStyleController(edit, &controller);  // skins on: not yet
  EXPECT_NE(edit->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  manager.SetEnabled(false);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  auto* other = new QLineEdit(&form);
  manager.AddStyleController(other, &controller);  // skins off: at once
  EXPECT_EQ(other->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  // Deleting a registered control must take it off the manager's lists, so the Refresh over them
  // leaves no error text.
  delete edit;  // a freed control leaves the lists
  manager.Refresh();
  EXPECT_TRUE(manager.LastErrorText().empty());
}

// Runs without the fixture's reset and checks the hooks that unit start-up installs for base
// forms.
TEST(SkinManagerStartUp, BaseFormsReportToTheManager) {
  ASSERT_TRUE(USkinAddSpecialControl);
  ASSERT_TRUE(USkinAdjust);
  TksBaseFormSkinned form;
  form.show();
  EXPECT_TRUE(form.DefaultSkinAdjusted());
}

namespace {

// A form with one widget of each kind the default skin adjusts.
struct AdjustedForm {
  TksBaseFormSkinned Form;
  // Members start in declaration order, so Form exists before the children that take it as parent;
  // it owns and deletes them.
  QLineEdit* Edit = new QLineEdit(QStringLiteral("Edit"), &Form);
  TkscxLabeledLookupComboBox* Combo = new TkscxLabeledLookupComboBox(&Form);
  TksCheckComboBox* Check = new TksCheckComboBox(&Form);
  QCheckBox* Box = new QCheckBox(QStringLiteral("Check box"), &Form);
  QRadioButton* Radio = new QRadioButton(QStringLiteral("Radio"), &Form);
  QFrame* Panel = new QFrame(&Form);
  QLineEdit* InPanel = new QLineEdit(QStringLiteral("In panel"), Panel);

  AdjustedForm() {
    Form.resize(360, 200);
    Edit->setGeometry(90, 10, 100, 24);
    Combo->SetCaption(QStringLiteral("Combo"));
    Combo->setGeometry(90, 40, 150, 24);
    Check->SetCaption(QStringLiteral("Check"));
    Check->setGeometry(90, 70, 150, 24);
    // The label and radio button get a filled background so the test can see the adjust turning it
    // off.
    Check->LabelHelper()->EditLabel()->setAutoFillBackground(true);
    Box->setGeometry(90, 100, 120, 30);
    Radio->setGeometry(220, 100, 120, 24);
    Radio->setAutoFillBackground(true);
    Panel->setGeometry(10, 135, 340, 55);
    InPanel->setGeometry(80, 15, 100, 24);
  }
};

}  // namespace

TEST_F(SkinManagerTest, DefaultSkinAdjustsEditorsButNotTheirParts) {
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  AdjustedForm form;
  const QRect innerBefore = form.Combo->InnerEdit()->geometry();
  const QColor panelBefore = form.Panel->palette().color(QPalette::Window);
  // Called directly, so geometry is adjusted even with the default skin off; colours are not.
  manager.DefaultSkinAdjustAllControls(&form.Form);  // works with the default skin off
  struct Case {
    QWidget* Widget;
    QRect Expected;
  };
  // Editors grow by one pixel on each side: (90, 10, 100, 24) becomes (89, 9, 102, 26), and the
  // edit inside the panel shows the adjust reaching nested children.
  const Case cases[] = {
      {form.Edit, {89, 9, 102, 26}},
      {form.Combo, {89, 39, 152, 26}},
      {form.Check, {90, 70, 150, 24}},  // the check combo keeps its place
      {form.InPanel, {79, 14, 102, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Widget->metaObject()->className());
    EXPECT_EQ(c.Widget->geometry(), c.Expected);
  }
  EXPECT_EQ(form.Edit->minimumHeight(), 2);
  EXPECT_EQ(form.Combo->InnerEdit()->geometry().topLeft(), innerBefore.topLeft());  // a part stays
  EXPECT_FALSE(form.Check->LabelHelper()->EditLabel()->autoFillBackground());
  EXPECT_FALSE(form.Radio->autoFillBackground());
  // The check box was 30 pixels high; the adjust caps it at 21.
  EXPECT_EQ(form.Box->maximumHeight(), 21);
  EXPECT_EQ(form.Panel->palette().color(QPalette::Window), panelBefore);  // colours need the default skin
}

TEST_F(SkinManagerTest, ShownFormsAreAdjustedOnlyWithTheDefaultSkinOn) {
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  {
    // The inner scope destroys this form before the default skin is turned on.
    AdjustedForm off;
    off.Form.show();
    EXPECT_TRUE(off.Form.DefaultSkinAdjusted());  // the hook ran and did nothing
    EXPECT_EQ(off.Edit->geometry(), QRect(90, 10, 100, 24));
  }
  manager.SetEnabledDefaultSkin(true);
  AdjustedForm on;
  // A control named in DisableSkin keeps its own geometry when the form is shown.
  manager.DisableSkin(on.InPanel);
  on.Form.show();
  EXPECT_EQ(on.Edit->geometry(), QRect(89, 9, 102, 26));
  EXPECT_EQ(on.InPanel->geometry(), QRect(80, 15, 100, 24));  // left out of skinning
  // With the default skin on, the panel gets the defaults' surface colour and fills its
  // background.
  EXPECT_EQ(on.Panel->palette().color(QPalette::Window), ToQColor(USkinDefaults.FColorSurfaceBackground));
  EXPECT_TRUE(on.Panel->autoFillBackground());
  SavePicture(on.Form, "default_skin_form");
  // Turned off here because the fixture's TearDown only turns skinning off.
  manager.SetEnabledDefaultSkin(false);
}

TEST_F(SkinManagerTest, ALoadedSkinReachesThePainterAndTheFormControllers) {
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  // Before any skin is loaded, the info carries no painter.
  EXPECT_EQ(manager.ReadSkinInfo(nullptr).FPainterRef, nullptr);  // before the first load
  QWidget form;
  form.setObjectName(QStringLiteral("Form1"));
  auto* edit = new QLineEdit(&form);
  // A form with no window yet gets no controller.
  EXPECT_EQ(manager.FormSkinControllerCreate(&form), nullptr);  // no window yet
  form.show();
  // The test owns the controller; it is removed from the manager before the pointer frees it.
  std::unique_ptr<TksFormSkinController> own(manager.FormSkinControllerCreate(&form));
  ASSERT_NE(own, nullptr);
  TksFormSkinController* found = nullptr;
  // Find walks from the edit up to its form, but a created controller is only found once
  // AddFormSkinController enters it.
  EXPECT_FALSE(manager.FormSkinControllerFind(edit, found));  // Create does not enter it
  manager.AddFormSkinController(own.get());
  ASSERT_TRUE(manager.FormSkinControllerFind(edit, found));
  EXPECT_EQ(found, own.get());

  const std::string blob = WriteSkinContainer({{{"Window", 0x80C0F0}, {"BevelDark", 0x102030}}});
  manager.ApplyNewSkin(blob, u"Blue");
  const TksSkinInfo info = manager.ReadSkinInfo(edit);
  ASSERT_NE(manager.Painter(), nullptr);
  EXPECT_EQ(info.FPainterRef, manager.Painter());
  TColor light = 0, dark = 0;
  // The bevel's dark colour comes from the blob's BevelDark entry.
  manager.Painter()->GetBevelShapeColors(light, dark);
  EXPECT_EQ(dark, TColor(0x102030));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF0, 0xC0, 0x80));
  manager.SetEnabled(false);
  EXPECT_NE(form.palette().color(QPalette::Window), QColor(0xF0, 0xC0, 0x80));  // its own colours again

  // Without a form: one hidden form's controller, the same every time.
  QLineEdit alone;
  // A widget on no form is given one hidden form's controller, the same on every lookup, and that
  // form is never shown.
  TksFormSkinController* hidden = nullptr;
  ASSERT_TRUE(manager.FormSkinControllerFind(&alone, hidden));
  TksFormSkinController* again = nullptr;
  manager.FormSkinControllerFind(&alone, again);
  EXPECT_EQ(again, hidden);
  EXPECT_FALSE(hidden->Form()->isVisible());

  manager.FormSkinControllerRemove(own.get());
  // After removal the edit's form no longer has a controller.
  EXPECT_FALSE(manager.FormSkinControllerFind(edit, found));
}

TEST_F(SkinManagerTest, TheFacadeAsksTheSettingsAndReportsOnlySkinnedControls) {
  SkinDatabase db;
  QWidget form;
  auto* label = new TkscxLabel(&form);
  auto* plain = new QLineEdit(&form);
  struct Case {
    const char16_t* Enabled;
    bool FormDisablesSkin;
    bool UseColorScheme;
  };
  // UseColorScheme is true unless the setting is exactly "1" ("true" counts as off) or the
  // control's form has DisableSkin, which wins even with skins off.
  const Case cases[] = {{u"0", false, true}, {u"1", false, false}, {u"true", false, true}, {u"0", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Enabled));
    db.Settings = {{u"cxSkinsEnabled", c.Enabled}};
    form.setProperty("DisableSkin", c.FormDisablesSkin);
    EXPECT_EQ(TksSkinManager::UseColorScheme(label), c.UseColorScheme);
  }
  form.setProperty("DisableSkin", false);
  // The static facade applies the skin through the same manager.
  TksSkinManager::ApplyNewSkin(WriteSkinContainer({{{"Window", 0x80C0F0}}}), u"Blue");
  EXPECT_FALSE(TksSkinManager::GetSuspended());
  TksSkinManager::AddSpecialControl(plain);  // follows no skin: not reported
  TksSkinManager::AddSpecialControl(label);
  EXPECT_TRUE(label->SkinInfo().FEnabled);
  // Disabling a list marks both controls, and the skinned label is told its skin is off.
  TksSkinManager::DisableSkin({label, plain});
  EXPECT_TRUE(TksSkinManager::IsSkinDisabled(plain));
  EXPECT_FALSE(label->SkinInfo().FEnabled);
}
