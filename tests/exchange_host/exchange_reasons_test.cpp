// The dataset exchange in a host that starts the runtime and the database
// units but never the import's, as a program whose only import is the
// exchange's dBase road: the rows it leaves out are named in the import's
// words all the same.
#include "import/ImportMessages.h"
#include "tests/ksdatabase/exchange_reasons_cases.h"

TEST(ExchangeHost, RowsLeftOutAreNamedWithoutTheImportsUnitStarted) {
  // Nothing of the import has run yet.
  ASSERT_TRUE(strRowValueError.empty());
  ExpectExchangeNamesEveryRowLeftOut();
}
