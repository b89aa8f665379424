// What the tests of refused rows share: the regional formats their texts
// are written in (decimal comma, day-month-year with dots) and the reasons
// a run gives for the rows it refused.
#pragma once

#include <string>
#include <vector>

#include "import/ImportComponent.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

inline void SetFormats(TRADerevuBaseComponent& source) {
  source.SetAnimatedStatus(false);
  source.SetOptions(0);
  source.DataFormats().SetDecimalSeparator(u',');
  source.DataFormats().SetThousandSeparator(u'.');
  source.DataFormats().SetDateOrder(SMI::doDMY);
  source.DataFormats().SetDateSeparator(u'.');
  source.DataFormats().SetFourDigitYear(true);
}

// Imports into table, through the text source (its formats set), the text
// as the second column of the last line, mapped to field, after `copies`
// lines whose value is empty: 0 reads every line on the row road, 3,000 in
// blocks.
inline void ImportAfterEmptyLines(TRADerevuFromText& source, TDataSet& table, const String& field,
                                  const std::string& text, int copies) {
  source.SetDataSet(&table);
  source.SetFieldDelimiterCustom(u';');
  source.SetRowFirst(2);
  source.Mappings().Add(u"ID=Field1");
  source.Mappings().Add(field + u"=Field2");
  std::string csv = "ID;V\r\n";
  for (int i = 0; i < copies; ++i) csv += "1;\r\n";
  csv += "2;" + text + "\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(csv.data(), static_cast<Int64>(csv.size()));
  stream.SetPosition(0);
  source.LoadFromStream(stream);
}

inline std::vector<std::string> Reasons(const TRADerevuBaseComponent& source) {
  std::vector<std::string> reasons;
  for (const String& reason : source.Statistic().ErrorReasons) reasons.push_back(StringToUtf8(reason));
  return reasons;
}
