// A lookup combo box on a shown form over a small partner table (a data
// source of the table kind), with a typing timer the test fires by hand.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <memory>
#include <vector>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/table_provider.h"

namespace kslookuptest {

inline const std::vector<std::pair<String, String>> kPartners = {
    {u"Kovač d.o.o.", u"Ljubljana"}, {u"Kovinar", u"Maribor"}, {u"Kobra", u"Celje"},
    {u"Lesnina", u"Kranj"},          {u"Mercator", u"Koper"},  {u"Petrol", u"Ptuj"}};

// A typing timer the test fires by hand.
struct ManualTimer : TKyTypingTimer {
  int Interval = -1;
  bool Active = false;
  int Starts = 0;
  void Start(int ms) override {
    Interval = ms;
    Active = true;
    ++Starts;
  }
  void Stop() override { Active = false; }
  bool IsActive() const override { return Active; }
  void Fire() {
    ASSERT_TRUE(Active);
    Active = false;
    OnTimeout();
  }
};

struct ComboFixture {
  std::unique_ptr<TVirtualTable> Table = MakeTable(kPartners);
  Form form{420, 260};
  TKyLookupComboBox* Combo = new TKyLookupComboBox(&form);
  QLineEdit* Next = new QLineEdit(&form);
  ManualTimer* Timer = new ManualTimer();
  std::vector<QString> Messages;

  explicit ComboFixture(bool freeEntry = false, const char* name = "ltPartnerTest") {
    TKyDataSourceInfo info = TableDataSource(name, Table.get());
    if (freeEntry) info.FreeEntryModes = {feUnbound};
    RegisterDataSource(info);
    Combo->setGeometry(20, 20, 240, 23);
    Next->setGeometry(20, 60, 240, 23);
    Combo->SetTypingTimer(std::unique_ptr<TKyTypingTimer>(Timer));
    Combo->Lookup().SetDataSource(name);
    Combo->OnMessage = [this](const QString& text) { Messages.push_back(text); };
    form.ShowActive();
    Combo->setFocus();
  }
  ~ComboFixture() {
    Combo->CloseUp(crClose);
    UnregisterDataSource(StrFromAscii(Combo->Lookup().DataSource()));
  }
  void Type(const QString& text) { QTest::keyClicks(Combo->InnerEdit(), text); }
  // Searches the provider ran so far.
  Int64 Opens() const { return Combo->Lookup().OwnDataProvider()->LastFetchId(); }
  int Rows() const { return Combo->Lookup().Grid()->RowCount(); }
  // Keys go where the window system sends them: the open popup, else the edit.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = Combo->DroppedDown() ? static_cast<QWidget*>(Combo->Lookup().PopupWindow()) : Combo->InnerEdit();
    QTest::keyClick(to, Qt::Key(key), mods);
  }
};

}  // namespace kslookuptest
