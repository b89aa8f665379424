// Rows into a table of any database an ODBC connection string reaches (the
// file name is the connection string), and the routines the wizard lists
// tables and opens sources with.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "export/writers/ExportToDatabase.h"
#include "platform/odbc/Odbc.h"

// The database refuses the run before a row is written: the connection
// cannot be opened, or the table cannot take the exported columns. Nothing
// is left in the database, and the wizard gives its last page back so that
// another connection or table can be chosen.
RTL_DECLARE_EXCEPTION(EADOTargetRefused, EOdbcError)

class TRODirezaToADO : public TRODirezaToADODOA {
 public:
  explicit TRODirezaToADO(TComponent* owner = nullptr);
  ~TRODirezaToADO() override;
  const char* ClassName() const override { return "TRODirezaToADO"; }

  String Extension() const override { return String(); }

  // The SQL type of a new table's column, in the names of the standard
  // and of SQL Server: where the database's driver lists no type for a
  // field type, its column is made with this.
  static String FieldType2SSQL(TFieldType type, Integer width, Integer precision, bool required);
  // The SQL type of a new table's column in the database's own names: the
  // first of its driver's types for the field type's ODBC type that the
  // database does not fill itself, with the width (and scale) its
  // definition takes; "" when the driver lists none.
  static String DriverColumnType(const std::vector<TOdbcTypeInfo>& types, Integer width, Integer scale);
  // A table name that begins with "SELECT " (any case) is a query.
  static bool IsQuery(StringView tableName);

 protected:
  void InitializeConnection() override;
  void FinilizeConnection() override;
  void OpenDatabase(const String& fileName) override;
  bool TableExists(const String& tableName) override;
  void CreateNewTable() override;
  void OpenRecordset() override;
  void AddNewRecord() override;
  void UpdateField(Integer index, TField* field, const Variant& value) override;
  void PostRecord() override;
  const char16_t* CutNumbersText() const override;
  // The rows went into a table of a data source, named without a password
  // or key.
  String CompletedText() override;
  void AddWriterNotes(TRunNotes& notes) const override;

 private:
  // A table's or column's name written in the statements that make and
  // drop the table, by the one rule of generated names (SqlNames.h).
  String SqlName(StringView name);
  // A new column's type: the database's own name where its driver lists
  // one, else FieldType2SSQL's.
  String ColumnType(TFieldType type, Integer width, Integer precision, bool required);
  void RemoveCreatedTable();
  // The name an exported column has in a table: the one a new table's
  // column is made with, and the one an existing table's column is found by.
  String ExportedName(const TSMEColumn& column) const;

  std::unique_ptr<TOdbcConnection> connection;
  std::unique_ptr<TOdbcStatement> recordset;  // the insert of one record
  std::vector<TOdbcColumn> FTargetColumns;    // the table's columns the exported columns fill
  std::vector<TSMEColumn*> FExported;
  std::map<SmallInt, std::vector<TOdbcTypeInfo>> FDriverTypes;  // asked once a run per ODBC type
  bool FRecordOpen = false;
  bool FCreatedTable = false;
  bool FDecimalsAsReals = false;  // the database keeps decimal columns as reals
  String FColumnsByPlace;         // which column filled which, when not by their names
};

// The tables and views of the database (system tables too when asked), in
// the catalogue's order; failures end the list quietly.
void GetADOTableNames(std::vector<String>& names, const String& connectionString, bool includeSystemTables);
// A connection to the source and, with an SQL text, its rows: a text
// beginning with "SELECT " is run as it is, any other names a table. Any
// failure leaves both empty.
void LoadADO(std::unique_ptr<TOdbcConnection>& connection, std::unique_ptr<TOdbcQuery>& recordset,
             const String& connectionString, const String& sql);
void UnLoadADO(std::unique_ptr<TOdbcConnection>& connection, std::unique_ptr<TOdbcQuery>& recordset);
