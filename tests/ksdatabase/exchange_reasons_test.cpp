// The dataset exchange's reasons for the rows a dBase import leaves out, in
// a host that started the import's unit.
#include "tests/ksdatabase/exchange_reasons_cases.h"

TEST(ExchangeReasons, EveryRowLeftOutIsNamedInTheImportsWords) { ExpectExchangeNamesEveryRowLeftOut(); }
