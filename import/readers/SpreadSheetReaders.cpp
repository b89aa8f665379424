#include "import/readers/SpreadSheetReaders.h"

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/Advantage.h"
#include "import/readers/Clarion.h"
#include "import/readers/DBF.h"
#include "import/readers/DBISAM.h"
#include "import/readers/Lotus123.h"
#include "import/readers/MSExcel.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/Paradox.h"
#include "import/readers/QuattroPro.h"
#include "import/readers/Skype.h"
#include "import/readers/VCalendar.h"
#include "import/readers/WAB.h"

using namespace SMI;

std::unique_ptr<TSpreadSheetFile> CreateSpreadSheetReader(TTableTypeImport type, const String& fileName) {
  if (type == teXLS) {
    if (TMSExcelX::IsPackageExtension(fileName)) return std::make_unique<TMSExcelX>();
    return std::make_unique<TMSExcel>();
  }
  if (type == teDBase) return std::make_unique<TDBF>();
  if (type == teParadox) return std::make_unique<TDBParadox>();
  if (type == teADT) return std::make_unique<TADT>();
  if (type == teDBISAM) return std::make_unique<TDBISAM>();
  if (type == teClarion) return std::make_unique<TClarion>();
  if (type == teWKS) return std::make_unique<TLotus123>();
  if (type == teQuattro) return std::make_unique<TQuattroPro>();
  if (type == teODS) return std::make_unique<TSMIOpenOfficeSpreadsheet>();
  if (type == teVCalendar) return std::make_unique<TSMIVCalendar>();
  if (type == teSkype) return std::make_unique<TSMISkype>();
  if (type == teWAB) return std::make_unique<TSMIWAB>();
  throw ESMISpreadsheetType(String(strESpreadsheetType));
}
