// The skin manager: the skin read from a skins table (made by the sqlite3
// program, read by the program's own reader through SQLite's ODBC driver)
// on a worker thread and applied on
// the GUI thread; the host thread always resumed; controls told of the
// skin once; style controllers applied while skins are off.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <map>

#include "controls/core/ksSkinLoader.h"
#include "controls/core/ksSkinPainters.h"
#include "controls/ksCheckComboBox.h"
#include "controls/ksLabeledLookupComboBox.h"
#include "controls/ksLabels.h"
#include "controls/ksSkinDatabaseReader.h"
#include "controls/ksSkinManager.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/controls_fixture.h"
#include "tests/controls/skin_database.h"

using namespace controlstest;

namespace {

// A host thread that records what it hears.
struct HostThread : TksHostThread {
  std::atomic<int> CustomID{0};
  std::atomic<int> Resumed{0};
  void SetCustomID(Integer id) override { CustomID = id; }
  void Resume() override { ++Resumed; }
};

// A skin in the project's container: blue windows.
std::string BlueSkin() { return WriteSkinContainer({{{"Window", 0xF0C080}, {"Base", 0xFFF0E0}}}); }

// Runs the read and waits for the GUI thread's end of it.
void InitializeAndWait(TksSkinManagerBase& manager, HostThread* host) {
  manager.Initialize(scsQZ, host);
  manager.WaitForLoad();
  QCoreApplication::processEvents();
}

// A fresh manager for each test.
struct SkinManagerTest : testing::Test {
  void SetUp() override {
    TksSkinManager::UnitFinalize();
    TksSkinManager::UnitInitialize();
  }
  void TearDown() override {
    TksSkinManager::Controller().SetEnabled(false);
    TksSkinManager::UnitFinalize();
    TksSkinManager::UnitInitialize();
  }
};

}  // namespace

TEST_F(SkinManagerTest, ReadsTheSkinOnAThreadAndAppliesItOnTheGuiThread) {
  SkinDatabase db(BlueSkin());
  if (!db.Unusable.empty()) GTEST_SKIP() << db.Unusable;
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
  label->SetTransparent(false);
  manager.AddSpecialControl(label);
  HostThread host;
  InitializeAndWait(manager, &host);
  EXPECT_TRUE(manager.GetEnabled());
  EXPECT_EQ(host.Resumed, 1);
  EXPECT_EQ(host.CustomID, 0);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(label->SkinInfo().FName, u"UserSkin");
  EXPECT_TRUE(label->SkinInfo().FEnabled);
  form.show();
  QWidget later;
  EXPECT_EQ(later.palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
  SavePicture(form, "skinned_form");
  manager.SetEnabled(false);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0x80, 0xC0, 0xF0));
}

TEST_F(SkinManagerTest, TheHostThreadIsResumedWhateverTheReadGives) {
  SkinDatabase db(BlueSkin());
  if (!db.Unusable.empty()) GTEST_SKIP() << db.Unusable;
  struct Case {
    const char16_t* Enabled;
    const char16_t* Id;
    int CustomID;
    bool Skinned;
  };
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
  // A read that fails in the database still resumes the host: with no
  // default database, and with no skins table.
  db.Settings = {{u"cxSkinsEnabled", u"1"}, {u"cxSkinsID", u"5"}};
  for (const char* failure : {"no default database", "no skins table"}) {
    SCOPED_TRACE(failure);
    if (failure == std::string("no default database")) {
      db.SetDefault(false);
    } else {
      db.SetDefault(true);
      db.DropSkinsTable();
    }
    HostThread host;
    InitializeAndWait(TksSkinManager::Controller(), &host);
    EXPECT_EQ(host.Resumed, 1);
    EXPECT_FALSE(TksSkinManager::Controller().GetEnabled());
  }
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
  manager.AddSpecialControl(control);
  EXPECT_EQ(control->Heard, 1);

  form.setProperty("DisableSkin", true);
  manager.ApplyNewSkin(WriteSkinContainer({{{"Window", 0x102030}}}), u"Any");
  EXPECT_TRUE(manager.GetEnabled());
  EXPECT_EQ(control->Heard, 2);
  EXPECT_FALSE(control->Last.FEnabled);
  EXPECT_FALSE(control->Last.FUseColorScheme);

  TcxEditStyleController controller;
  controller.Color = 0xEFEAE6;
  auto* edit = new QLineEdit(&form);
  manager.AddStyleController(edit, &controller);  // skins on: not yet
  EXPECT_NE(edit->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  manager.SetEnabled(false);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  auto* other = new QLineEdit(&form);
  manager.AddStyleController(other, &controller);  // skins off: at once
  EXPECT_EQ(other->palette().color(QPalette::Base), QColor(0xE6, 0xEA, 0xEF));
  delete edit;  // a freed control leaves the lists
  manager.Refresh();
  EXPECT_TRUE(manager.LastErrorText().empty());
}

TEST(SkinManagerStartUp, BaseFormsReportToTheManagerAndSkinsAreReadFromTheDatabase) {
  ASSERT_TRUE(USkinAddSpecialControl);
  ASSERT_TRUE(USkinAdjust);
  using RowReader = bool (*)(StringView, Integer, StringView, String&, std::string&);
  const RowReader* reader = SkinReader.ReadSkinRow.target<RowReader>();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(*reader, &ReadSkinRowFromDefaultDatabase);
  EXPECT_TRUE(SkinReader.ReadSetting);
  TksBaseFormSkinned form;
  form.show();
  EXPECT_TRUE(form.DefaultSkinAdjusted());
}

namespace {

// A form with one widget of each kind the default skin adjusts.
struct AdjustedForm {
  TksBaseFormSkinned Form;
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
  manager.DefaultSkinAdjustAllControls(&form.Form);  // works with the default skin off
  struct Case {
    QWidget* Widget;
    QRect Expected;
  };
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
  EXPECT_EQ(form.Box->maximumHeight(), 21);
  EXPECT_EQ(form.Panel->palette().color(QPalette::Window), panelBefore);  // colours need the default skin
}

TEST_F(SkinManagerTest, ShownFormsAreAdjustedOnlyWithTheDefaultSkinOn) {
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  {
    AdjustedForm off;
    off.Form.show();
    EXPECT_TRUE(off.Form.DefaultSkinAdjusted());  // the hook ran and did nothing
    EXPECT_EQ(off.Edit->geometry(), QRect(90, 10, 100, 24));
  }
  manager.SetEnabledDefaultSkin(true);
  AdjustedForm on;
  manager.DisableSkin(on.InPanel);
  on.Form.show();
  EXPECT_EQ(on.Edit->geometry(), QRect(89, 9, 102, 26));
  EXPECT_EQ(on.InPanel->geometry(), QRect(80, 15, 100, 24));  // left out of skinning
  EXPECT_EQ(on.Panel->palette().color(QPalette::Window), ToQColor(USkinDefaults.FColorSurfaceBackground));
  EXPECT_TRUE(on.Panel->autoFillBackground());
  SavePicture(on.Form, "default_skin_form");
  manager.SetEnabledDefaultSkin(false);
}

TEST_F(SkinManagerTest, ALoadedSkinReachesThePainterAndTheFormControllers) {
  TksSkinManagerBase& manager = TksSkinManager::Controller();
  EXPECT_EQ(manager.ReadSkinInfo(nullptr).FPainterRef, nullptr);  // before the first load
  QWidget form;
  form.setObjectName(QStringLiteral("Form1"));
  auto* edit = new QLineEdit(&form);
  EXPECT_EQ(manager.FormSkinControllerCreate(&form), nullptr);  // no window yet
  form.show();
  std::unique_ptr<TksFormSkinController> own(manager.FormSkinControllerCreate(&form));
  ASSERT_NE(own, nullptr);
  TksFormSkinController* found = nullptr;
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
  manager.Painter()->GetBevelShapeColors(light, dark);
  EXPECT_EQ(dark, TColor(0x102030));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF0, 0xC0, 0x80));
  manager.SetEnabled(false);
  EXPECT_NE(form.palette().color(QPalette::Window), QColor(0xF0, 0xC0, 0x80));  // its own colours again

  // Without a form: one hidden form's controller, the same every time.
  QLineEdit alone;
  TksFormSkinController* hidden = nullptr;
  ASSERT_TRUE(manager.FormSkinControllerFind(&alone, hidden));
  TksFormSkinController* again = nullptr;
  manager.FormSkinControllerFind(&alone, again);
  EXPECT_EQ(again, hidden);
  EXPECT_FALSE(hidden->Form()->isVisible());

  manager.FormSkinControllerRemove(own.get());
  EXPECT_FALSE(manager.FormSkinControllerFind(edit, found));
}

TEST_F(SkinManagerTest, TheFacadeAsksTheSettingsAndReportsOnlySkinnedControls) {
  SkinDatabase db(BlueSkin());
  QWidget form;
  auto* label = new TkscxLabel(&form);
  auto* plain = new QLineEdit(&form);
  struct Case {
    const char16_t* Enabled;
    bool FormDisablesSkin;
    bool UseColorScheme;
  };
  const Case cases[] = {{u"0", false, true}, {u"1", false, false}, {u"true", false, true}, {u"0", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Enabled));
    db.Settings = {{u"cxSkinsEnabled", c.Enabled}};
    form.setProperty("DisableSkin", c.FormDisablesSkin);
    EXPECT_EQ(TksSkinManager::UseColorScheme(label), c.UseColorScheme);
  }
  form.setProperty("DisableSkin", false);
  TksSkinManager::ApplyNewSkin(WriteSkinContainer({{{"Window", 0x80C0F0}}}), u"Blue");
  EXPECT_FALSE(TksSkinManager::GetSuspended());
  TksSkinManager::AddSpecialControl(plain);  // follows no skin: not reported
  TksSkinManager::AddSpecialControl(label);
  EXPECT_TRUE(label->SkinInfo().FEnabled);
  TksSkinManager::DisableSkin({label, plain});
  EXPECT_TRUE(TksSkinManager::IsSkinDisabled(plain));
  EXPECT_FALSE(label->SkinInfo().FEnabled);
}

TEST(SkinDatabaseReader, ReadsTheRowOfTheIdentifierAndVersionOnTheDefaultDatabase) {
  const std::string skin = BlueSkin();
  SkinDatabase db(skin);
  if (!db.Unusable.empty()) GTEST_SKIP() << db.Unusable;
  struct Case {
    Integer Id;
    const char16_t* Version;
    bool Found;
    const char16_t* Name;
    std::string Stream;
  };
  for (const Case& c : std::vector<Case>{{5, u"16.X", true, u"Blue", skin},
                                         {8, u"16.X", true, u"Foreign", "<skin/>"},
                                         {6, u"16.X", false, u"", ""},
                                         {6, u"15.X", true, u"Old", std::string(1, '\0')}}) {
    SCOPED_TRACE(c.Id);
    String name;
    std::string stream;
    EXPECT_EQ(ReadSkinRowFromDefaultDatabase(SkinStatement, c.Id, c.Version, name, stream), c.Found);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(stream, c.Stream);
  }
  db.SetDefault(false);
  String name;
  std::string stream;
  EXPECT_THROW(ReadSkinRowFromDefaultDatabase(SkinStatement, 5, SkinVersion, name, stream), EDatabaseError);
}
