// The parameters of a list as one line, "Name(Field)=value; ...", for
// comparing with the expected list in one assertion.
#pragma once

#include "ksLookup/core/KySearchSQL.h"

inline String DescribeParams(const TKyParams& params) {
  String text;
  for (const auto& param : params.ParamList) {
    if (!text.empty()) text += u"; ";
    text += param->Name + u"(" + param->FieldName + u")=" + VarToStr(param->Value);
  }
  return text;
}
