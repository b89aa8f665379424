// A host's main in the editor's order: the units start, a form with the
// library grid and a lookup combo box shows, the form goes, the units stop.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "controls/ksControlsUnit.h"
#include "controls/ksGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "platform/rtl/RtlUnit.h"

int main(int argc, char** argv) {
  RtlInitialize();
  int result = 1;
  {
    QApplication app(argc, argv);
    ControlsInitialize();
    KyLookupComboBoxInitialize();
    {
      QWidget form;
      auto* grid = new TkscxGrid(&form);
      grid->CreateView<TkscxGridDBTableView>();
      auto* combo = new TKyLookupComboBox(&form);
      combo->move(0, 200);
      form.show();
      QApplication::processEvents();
      result = KyGlobalLookupComboBoxList().Count() == 1 ? 0 : 2;
    }
    KyLookupComboBoxFinalize();
    ControlsFinalize();
  }
  RtlFinalize();
  std::puts(result == 0 ? "host ran" : "host failed");
  return result;
}
