#include "platform/sql/MSStoredProc.h"

#include <sql.h>
#include <sqlext.h>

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
  for (const TOdbcProcedureColumn& column : Connection()->Odbc().ProcedureColumns(FStoredProcName)) {
    if (column.IsResultColumn) continue;
    const TParamType type = ParamTypeOf(column);
    String name = column.Name;
    if (!name.empty() && name[0] == u'@') name.erase(0, 1);
    if (type == ptResult) name = u"RESULT";
    TParam& param = Params().Add(name, type);
    param.SetSize(static_cast<Integer>(std::min<Int64>(std::max<Int64>(column.Size, 1), 8000)));
    param.SetNumericScale(column.Decimals);
    // The SQL type decides how an output value is read back.
    param.SetDataType(IsOdbcIntegerType(column.SqlType) ? ftLargeint
                      : IsOdbcRealType(column.SqlType)  ? ftFMTBcd
                                                        : ftWideString);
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

std::unique_ptr<TOdbcStatement> TMSStoredProc::PrepareStatement(const String&) {
  if (!FPrepared) PrepareSQL();
  auto statement = Connection()->Odbc().Prepare(CallText());
  if (CommandTimeout > 0) statement->SetTimeout(CommandTimeout);
  for (Integer i = 0; i < Params().Count() && i < statement->ParamCount(); ++i) {
    const TParam& param = Params().Items(i);
    if (param.ParamType() != ptResult && param.ParamType() != ptOutput) statement->SetValue(i, param.Value());
    if (param.ParamType() != ptInput && param.ParamType() != ptUnknown) {
      const SmallInt sqlType = param.DataType() == ftLargeint ? SQL_BIGINT
                               : param.DataType() == ftFMTBcd ? SQL_DECIMAL
                                                              : SQL_WVARCHAR;
      // Room for the text of any value of the declared size.
      statement->SetDirection(i, DirectionOf(param.ParamType()), sqlType, std::max(param.Size() + 2, 40),
                              static_cast<SmallInt>(param.NumericScale()));
    }
  }
  return statement;
}

void TMSStoredProc::ResultsRead(TOdbcStatement& statement) {
  for (Integer i = 0; i < Params().Count() && i < statement.ParamCount(); ++i)
    if (Params().Items(i).ParamType() != ptInput && Params().Items(i).ParamType() != ptUnknown)
      Params().Items(i).SetValue(statement.OutputValue(i));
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
