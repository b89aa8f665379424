// What the tests of refused rows share: the regional formats their texts
// are written in (decimal comma, day-month-year with dots) and the reasons
// a run gives for the rows it refused.
#pragma once

#include <string>
#include <vector>

#include "import/ImportComponent.h"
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

inline std::vector<std::string> Reasons(const TRADerevuBaseComponent& source) {
  std::vector<std::string> reasons;
  for (const String& reason : source.Statistic().ErrorReasons) reasons.push_back(StringToUtf8(reason));
  return reasons;
}
