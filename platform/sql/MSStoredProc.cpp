#include "platform/sql/MSStoredProc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"

namespace {

TParamType ParamTypeOf(const TOdbcProcedureColumn& column) {
  switch (column.Direction) {
    case TOdbcParamDirection::Output: return ptOutput;
    case TOdbcParamDirection::InputOutput: return ptInputOutput;
    case TOdbcParamDirection::Return: return ptResult;
    default: return ptInput;
  }
}

TOdbcParamDirection DirectionOf(TParamType type) {
  switch (type) {
    case ptOutput: return TOdbcParamDirection::Output;
    case ptInputOutput: return TOdbcParamDirection::InputOutput;
    case ptResult: return TOdbcParamDirection::Return;
    default: return TOdbcParamDirection::Input;
  }
}

// Characters an output text of no usable declared size (the (max) types,
// or a driver's stand-in size for them) is read with; a longer one raises.
constexpr Integer LongOutputChars = 1 << 20;

// Characters an output value of a declared size is read with: room for the
// text of any value of it (a decimal's sign and point as well).
Integer OutputChars(const TParam& param) {
  const Integer size = param.Size();
  if (size <= 0 || size > 8000) return LongOutputChars;
  return std::max(size + 2, 40);
}

// The type of a procedure's parameter of that SQL type; each output is
// declared at its own type (a float as float, a date as a date) and read
// back typed.
TFieldType OutputFieldType(SmallInt sqlType) {
  if (IsOdbcIntegerType(sqlType)) return ftLargeint;
  if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) return ftFMTBcd;
  if (IsOdbcRealType(sqlType)) return ftFloat;
  if (IsOdbcDateOnlyType(sqlType)) return ftDate;
  if (IsOdbcTimeOnlyType(sqlType)) return ftTime;
  if (IsOdbcDateType(sqlType)) return ftDateTime;
  return ftWideString;
}

SmallInt OutputSqlType(TFieldType type) {
  switch (type) {
    case ftLargeint: return SQL_BIGINT;
    case ftFMTBcd: return SQL_DECIMAL;
    case ftFloat: return SQL_DOUBLE;
    case ftDate: return SQL_TYPE_DATE;
    case ftTime: return SQL_TYPE_TIME;
    case ftDateTime: return SQL_TYPE_TIMESTAMP;
    default: return SQL_WVARCHAR;
  }
}

}  // namespace

void TMSStoredProc::SetStoredProcName(const String& value) {
  if (value == FStoredProcName) return;
  Close();
  FStoredProcName = value;
  FPrepared = false;
}

void TMSStoredProc::PrepareSQL() {
  CheckConnection();
  TParams old;
  for (Integer i = 0; i < Params().Count(); ++i) old.Add(Params().Items(i).Name()).SetValue(Params().Items(i).Value());
  Params().Clear();
  FSqlTypes.clear();
  for (const TOdbcProcedureColumn& column : Connection()->Odbc().ProcedureColumns(FStoredProcName)) {
    if (column.IsResultColumn) continue;
    const TParamType type = ParamTypeOf(column);
    String name = column.Name;
    if (!name.empty() && name[0] == u'@') name.erase(0, 1);
    if (type == ptResult) name = u"RESULT";
    TParam& param = Params().Add(name, type);
    // A size the catalogue does not give, or one beyond any bounded text,
    // is kept as 0: the value is read with a buffer for long texts.
    param.SetSize(column.Size > 0 && column.Size <= 8000 ? static_cast<Integer>(column.Size) : 0);
    param.SetNumericScale(column.Decimals);
    // The SQL type decides how an output value is declared to the server
    // and read back.
    param.SetDataType(OutputFieldType(column.SqlType));
    FSqlTypes.push_back(column.SqlType);
  }
  Params().AssignValues(old);
  FPrepared = true;
}

String TMSStoredProc::CallText() const {
  String text = u"{";
  Integer first = 0;
  auto& params = const_cast<TMSStoredProc*>(this)->Params();
  if (params.Count() > 0 && params.Items(0).ParamType() == ptResult) {
    text += u"? = ";
    first = 1;
  }
  text += u"call " + FStoredProcName;
  if (params.Count() > first) {
    text += u"(";
    for (Integer i = first; i < params.Count(); ++i) text += i > first ? u", ?" : u"?";
    text += u")";
  }
  return text + u"}";
}

void TMSStoredProc::CheckCodePages() {
  // Only over a driver that sends every text as UTF-16 and leaves the
  // conversion to the server (FreeTDS) does a varchar parameter's text
  // reach an 8-bit code page, the database's default one.
  if (!Connection()->Odbc().ColumnCodePages()) return;
  for (Integer i = 0; i < Params().Count() && static_cast<size_t>(i) < FSqlTypes.size(); ++i) {
    const TParam& param = Params().Items(i);
    const SmallInt sqlType = FSqlTypes[static_cast<size_t>(i)];
    if (param.ParamType() == ptResult || param.ParamType() == ptOutput ||
        !(sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR))
      continue;
    const Word type = param.Value().VarType();
    if (type != varUString && type != varString && type != varOleStr) continue;
    const String text = param.Value().AsString();
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) continue;
    if (const int page = Connection()->DatabaseCodePage(); page > 0)
      CheckTextInCodePage(text, page, DBMessages::SParamCharNotInCodePage, param.Name());
  }
}

std::unique_ptr<TOdbcStatement> TMSStoredProc::PrepareStatement(const String&) {
  if (!FPrepared) PrepareSQL();
  CheckCodePages();
  auto statement = Connection()->Odbc().Prepare(CallText());
  if (CommandTimeout > 0) statement->SetTimeout(CommandTimeout);
  for (Integer i = 0; i < Params().Count() && i < statement->ParamCount(); ++i) {
    const TParam& param = Params().Items(i);
    if (param.ParamType() != ptResult && param.ParamType() != ptOutput) statement->SetValue(i, param.Value(), param.Name());
    if (param.ParamType() != ptInput && param.ParamType() != ptUnknown) {
      const SmallInt sqlType =
          OutputSqlType(static_cast<size_t>(i) < FSqlTypes.size() ? OutputFieldType(FSqlTypes[static_cast<size_t>(i)])
                                                                  : param.DataType());
      statement->SetDirection(i, DirectionOf(param.ParamType()), sqlType, OutputChars(param),
                              static_cast<SmallInt>(param.NumericScale()));
    }
  }
  return statement;
}

void TMSStoredProc::ResultsRead(TOdbcStatement& statement) {
  for (Integer i = 0; i < Params().Count() && i < statement.ParamCount(); ++i) {
    TParam& param = Params().Items(i);
    if (param.ParamType() == ptInput || param.ParamType() == ptUnknown) continue;
    // A value longer than its buffer is never handed on cut.
    if (const Int64 chars = statement.OutputLength(i); chars > OutputChars(param) || chars == -2)
      throw EDatabaseError(u"The output parameter '" + param.Name() + u"' of " + FStoredProcName + u" holds " +
                           (chars < 0 ? String(u"more") : IntToStr(chars)) + u" characters, more than the " +
                           IntToStr(OutputChars(param)) + u" it can be read with");
    param.SetValue(statement.OutputValue(i));
  }
}

void TMSStoredProc::ExecProc() {
  Close();
  CheckConnection();
  Connection()->Trace(TMSTraceKind::Execute, FStoredProcName, &Params());
  try {
    std::unique_ptr<TOdbcStatement> statement = PrepareStatement(String());
    RunCancellable(*statement, [&] { statement->Execute(); });
    ResultsRead(*statement);
  } catch (const Exception& e) {
    Connection()->Fail(e);
  }
}
