// The conditions a grid view's rows are filtered by, added by a host. The
// view filters through its dataset's filter expression (the one the filter
// dialog edits), so each condition is written into that expression, ANDed to
// what it holds, in a form that reads the same in every locale: texts
// quoted, dates as 'yyyy-mm-dd', numbers with the separator the expression
// reads.
#pragma once

#include "platform/rtl/Variant.h"

class TcxGridDataController;

enum TcxFilterOperatorKind { foEqual, foNotEqual, foLike, foBetween, foGreaterEqual, foLessEqual };

class TcxDataFilterCriteria {
 public:
  explicit TcxDataFilterCriteria(TcxGridDataController& controller) : FController(controller) {}
  TcxDataFilterCriteria(const TcxDataFilterCriteria&) = delete;
  TcxDataFilterCriteria& operator=(const TcxDataFilterCriteria&) = delete;

  // Adds the condition on the field and filters the rows by it. For foLike
  // the value is a text in which "%" stands for any run of characters and
  // "_" for one, every other character for itself; for foBetween it is an
  // array of two values (low, high). A text compared by foEqual or
  // foNotEqual matches only itself; Null with them asks for no value or any
  // value. False without an active dataset; raises
  // for a value the expression cannot hold and for what the dataset
  // refuses, which leaves its filter as it was.
  bool AddItem(const String& fieldName, TcxFilterOperatorKind op, const Variant& value);

 private:
  TcxGridDataController& FController;
  // The text last written, so that further conditions extend its chain
  // instead of nesting it.
  String FWritten;
};

// The expression's text of one condition, as AddItem writes it; partial
// compare tells whether "=" and "<>" read wildcards in texts (the dataset's
// filter options).
String cxFilterConditionText(const String& fieldName, TcxFilterOperatorKind op, const Variant& value,
                             bool partialCompare);
