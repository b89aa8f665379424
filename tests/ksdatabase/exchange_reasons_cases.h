// What the dataset exchange says of the rows a dBase import leaves out: the
// import's own reason for each (row, column, field, value, what the value
// is not), whatever units the host program started. The table is
// LibreOffice's (tests/import/fixtures/dbf/make_libreoffice_dbf.sh), read
// into a dataset whose one field is of another kind than its column.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

inline void ExpectExchangeNamesEveryRowLeftOut() {
  // The run's decimal is the process's.
  TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.ThousandSeparator = u'.';
  struct TCase {
    const char16_t* Field;
    TFieldType Type;
    std::string Said;
  };
  const TCase cases[] = {
      {u"NAME", ftDate,
       "Row 1, column NAME, field NAME, value \"Anna\": not a date.\n"
       "Row 2, column NAME, field NAME, value \"Bj\xC3\xB6rn\": not a date.\n"
       "Row 4, column NAME, field NAME, value \"Zo\xC3\xAB\": not a date."},
      {u"AMOUNT", ftInteger,
       "Row 1, column AMOUNT, field AMOUNT, value \"12,5\": not a whole number.\n"
       "Row 2, column AMOUNT, field AMOUNT, value \"-0,75\": not a whole number.\n"
       "Row 4, column AMOUNT, field AMOUNT, value \"1234567,89\": not a whole number."},
      {u"COUNT", ftSmallint,
       "Row 4, column COUNT, field COUNT, value \"999999\": a number out of the range the field holds (-32768 to 32767)."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Field));
    TksVirtualTable target;
    target.AddField(c.Field, c.Type);
    EXPECT_FALSE(TdbFunctions::ImportDatasetFromDBF(&target, u"../import/fixtures/dbf/people.dbf"));
    EXPECT_EQ(StringToUtf8(TdbFunctions::LastExchangeError()), c.Said);
  }
  FormatSettings = saved;
}
