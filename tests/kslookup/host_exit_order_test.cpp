// A host's exit with a lookup combo box on its form, in both orders a host
// writes its main in: the form goes before the libraries stop (the
// editor's), or the libraries stop first and the form goes after. Neither
// may throw out of a destructor (that ends the process).
#include <QTest>

#include "controls/ksControlsUnit.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "tests/kslookup/combo_fixture.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/table_provider.h"
#include "tests/kslookup_core/lookup_sqlite.h"

using namespace kslookuptest;

namespace host_exit_order_test {

const std::vector<std::pair<String, String>> kRows = {{u"Koper", u"6000"}, {u"Kranj", u"4000"}};

// The units as the editor's main starts and stops them.
void StopUnits() {
  KyLookupComboBoxFinalize();
  ControlsFinalize();
}
void StartUnits() {
  ControlsInitialize();
  KyLookupComboBoxInitialize();
}

TEST(HostExitOrderTest, AFormWithALookupComboGoesBeforeOrAfterTheLibrariesStop) {
  for (const bool formFirst : {true, false}) {
    SCOPED_TRACE(formFirst ? "form, then the libraries" : "the libraries, then the form");
    std::unique_ptr<TVirtualTable> table = MakeTable(kRows);
    RegisterDataSource(TableDataSource("ltExitOrder", table.get()));
    auto form = std::make_unique<Form>();
    auto* combo = new TKyLookupComboBox(form.get());
    combo->Lookup().SetDataSource("ltExitOrder");
    combo->SetEditValue(Variant(String(u"1")));
    EXPECT_EQ(combo->Text(), QStringLiteral("Koper"));
    form->ShowActive();
    combo->setFocus();
    QTest::keyClicks(combo->InnerEdit(), QStringLiteral("k"));  // a search pending
    EXPECT_EQ(KyGlobalLookupComboBoxList().Count(), 1u);
    if (formFirst) {
      form.reset();
      EXPECT_EQ(KyGlobalLookupComboBoxList().Count(), 0u);
      StopUnits();
    } else {
      StopUnits();
      form.reset();
    }
    StartUnits();
  }
}

// The same with a search of a statement still fetching: the fetch thread
// waits with a page for the main thread, which has not run its events yet,
// when the host stops the libraries or frees the form. The thread goes on
// posting to the main thread after the stop; the form's end cancels it.
class HostExitWhileFetchingTest : public LookupSqliteFixture {
 protected:
  void SetUp() override {
    LookupSqliteFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(LookupWidgetsSqliteDialect);
    Sqlite("CREATE TABLE tPartner (Sifra INTEGER PRIMARY KEY, Naziv VARCHAR(40));"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
           " INSERT INTO tPartner SELECT i, 'Partner ' || (10000 + i) FROM n;");
  }
};

TEST_F(HostExitWhileFetchingTest, EitherOrderEndsCleanly) {
  for (const bool formFirst : {true, false}) {
    SCOPED_TRACE(formFirst ? "form, then the libraries" : "the libraries, then the form");
    SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), nullptr, 0, u"exit"));
    RegisterDataSource(NazivSifraSource("ltPartnerExit", u"SELECT Sifra, Naziv FROM tPartner", u"Naziv|Sifra"));
    auto form = std::make_unique<Form>();
    auto* combo = new TKyLookupComboBox(form.get());
    combo->Lookup().SetDataSource("ltPartnerExit");
    std::vector<QString> messages;
    combo->OnMessage = [&messages](const QString& text) { messages.push_back(text); };
    form->ShowActive();
    combo->setFocus();
    auto* timer = new ManualTimer();
    combo->SetTypingTimer(std::unique_ptr<TKyTypingTimer>(timer));
    QTest::keyClicks(combo->InnerEdit(), QStringLiteral("p"));
    // The search runs at once, without the event loop: its first rows are
    // in, the thread waits with the next page.
    timer->Fire();
    ASSERT_TRUE(combo->DroppedDown()) << (messages.empty() ? "" : messages.back().toStdString());
    ASSERT_TRUE(combo->Lookup().GetDataProvider()->GetIsFetching())
        << (messages.empty() ? "" : messages.back().toStdString());
    if (formFirst) {
      form.reset();
      StopUnits();
    } else {
      StopUnits();
      // The event loop runs on after the stop, the fetch with it.
      QCoreApplication::processEvents();
      form.reset();
    }
    QCoreApplication::processEvents();
    StartUnits();  // a new registry: the source is gone with the old one
  }
  SetLookupConnectionPool(nullptr);
}

}  // namespace host_exit_order_test
