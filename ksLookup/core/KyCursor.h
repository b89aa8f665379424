// The result of a lookup's statement as the provider and its fetch thread
// read it: opened once, then moved forward a row at a time, or a page of
// rows at a time into a row sink. The program's
// cursor reads a SQL Server connection row by row through ODBC (block
// fetch where the driver streams), so no row is held twice; tests put a
// scripted cursor in its place.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/Params.h"
#include "platform/odbc/Odbc.h"
#include "platform/rtl/Variant.h"

class TKyConnection;

struct TKyFieldDef {
  String Name;
  TFieldType DataType = ftUnknown;
  Integer Size = 0;
  bool Required = false;
};

class IKyCursor {
 public:
  virtual ~IKyCursor() = default;
  // The statement and its ":name" parameters.
  virtual void SetSQL(const String& sql) = 0;
  virtual TParams& Params() = 0;
  // Runs the statement; the columns are known afterwards.
  virtual void Open() = 0;
  virtual bool Active() const = 0;
  virtual const std::vector<TKyFieldDef>& FieldDefs() const = 0;
  // Moves to the next row; false after the last.
  virtual bool Next() = 0;
  // The current row's values, in field order.
  virtual const std::vector<Variant>& Row() const = 0;
  // Reads up to maxRows rows on from the current one, handing each to sink
  // value by value (no row is current afterwards); fewer than maxRows only
  // at the end. A cursor with no better road moves row by row.
  virtual Integer FetchRows(TOdbcRowSink& sink, Integer maxRows);
  // As FetchRows, always row by row through Next and Row: an open reads its
  // few first rows so, and leaves what a cursor's better road costs to set
  // up (the buffers of a block fetch) to the fetch thread that reads on.
  Integer NextRows(TOdbcRowSink& sink, Integer maxRows);
  virtual void Close() = 0;
};

// Makes the cursor of a lookup open on an acquired connection.
using TKyCursorFactory = std::function<std::unique_ptr<IKyCursor>(TKyConnection& connection)>;

// The program's cursor: a SQL Server query on the connection's component.
std::unique_ptr<IKyCursor> NewOdbcCursor(TKyConnection& connection);
