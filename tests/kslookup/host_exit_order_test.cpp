// A host's exit with a lookup combo box on its form, in both orders a host
// writes its main in: the form goes before the libraries stop (the
// editor's), or the libraries stop first and the form goes after. Neither
// may throw out of a destructor (that ends the process).
#include <QTest>

#include "controls/ksControlsUnit.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "tests/kslookup/kslookup_fixture.h"
#include "tests/kslookup/table_provider.h"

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

}  // namespace host_exit_order_test
