// A SQL Server query dataset: the rows of a statement, read on a connection
// into the table engine's record store, edited there, and written back by
// the dataset's insert, update and delete statements through its updater.
// Statements name fields as ":name" and the values before the edit as
// ":OLD_name"; any other name is one of the dataset's parameters.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "component/ksdatabase/MSUpdateSQL.h"
#include "platform/db/Params.h"
#include "platform/sql/MSConnection.h"
#include "platform/sql/MSQuery.h"
#include "table/DataSetService.h"
#include "table/MemData.h"
#include "table/MemDataSet.h"

enum TStatementType {
  stQuery, stInsert, stUpdate, stDelete, stLock, stRefresh, stCheck, stCustom, stRefreshQuick,
  stRefreshCheckDeleted, stBatchUpdate, stRecCount
};
using TStatementTypes = unsigned;  // a set of TStatementType bits
constexpr TStatementTypes StatementTypeBit(TStatementType type) { return 1u << type; }
inline bool HasStatementType(TStatementTypes set, TStatementType type) { return (set & StatementTypeBit(type)) != 0; }

enum TRefreshOption { roAfterInsert, roAfterUpdate, roBeforeEdit };
using TRefreshOptions = unsigned;  // a set of TRefreshOption bits
constexpr TRefreshOptions RefreshOptionBit(TRefreshOption option) { return 1u << option; }

// The dataset options the layer keeps.
struct TMSDataSetOptions {
  bool UpdateAllFields = false;  // every writable field is part of each insert and update
  bool ReturnParams = false;
  bool QueryIdentity = false;
  bool QueryRecCount = false;
  bool TrimFixedChar = true;
  bool TrimVarChar = true;
  bool StrictUpdate = false;
  bool NonBlocking = false;
  bool LocalMasterDetail = false;
};

class TCustomMSDataSet;

// The rows of the statement in the engine's store: one descriptor for each
// column of the result.
class TMSQueryData : public TMemData {
 public:
  std::vector<TMSFieldDef> Columns;

 protected:
  void InternalPrepare() override { InitFields(); }
  void InternalOpen(bool disableInitFields) override;
  void CreateFieldDescs() override;
};

// Puts a value read (not null, not of a blob field) into a record of the
// store; a text longer than its field raises rather than being cut, unless
// cutLongTexts.
void PutStoreValue(TMemData& store, TFieldDesc* desc, TRecBuf record, const Variant& value,
                   bool cutLongTexts = false);

// Rows handed value by value, appended straight into a store's records as
// the query loads its own (the store's EndLoad with First() completes them):
// for another reader of a result, such as a lookup's. The first columns of
// the store take the row's values. cutLongTexts: a text longer than its
// field is cut to it instead of refused (a field's own setter refuses it).
class TMSStoreRowSink : public TOdbcRowSink {
 public:
  // The first record appended; nil while none was.
  virtual TItemHeader* First() const = 0;
};
std::unique_ptr<TMSStoreRowSink> NewStoreRowSink(TMemData& store, size_t columns, bool cutLongTexts);

// Writes the dataset's changes with its statements.
class TMSDataSetUpdater : public TDataSetUpdater {
 public:
  explicit TMSDataSetUpdater(TDataSetService* owner);
  TCustomMSDataSet* MSDataSet() const;

  bool PerformAppend() override;
  bool PerformDelete() override;
  bool PerformUpdate() override;
  // Runs the statement of the first type in types with the values of the
  // current record; a change without a statement is refused.
  virtual bool PerformSQL(const String& sql, TStatementTypes types);
  // Reads the current record again by the refresh statement.
  void PerformRefreshRecord();

 protected:
  // What is read back from the server once an insert or update (type) has
  // written the row: the row itself when the refresh options ask for it.
  virtual void ReadBack(TStatementType type);
  // Puts a value read back into the row being written: the one in edit or
  // insert, or the cached row being applied (which takes it as applied).
  void PutReadBackValue(TField* field, const Variant& value);

 private:
  // ReadBack for a row its statement wrote: a failure of it is handed to
  // the dataset (ReadBackFailed), since the row is written all the same.
  void ReadBackWritten(TStatementType type);
};

class TMSDataSetService : public TDataSetService {
 public:
  using TDataSetService::TDataSetService;
  void CreateDataSetUpdater() override;
};

using TUpdateExecuteEvent = std::function<void(TDataSet* sender, TStatementTypes types, TParams& params)>;

class TCustomMSDataSet : public TMemDataSet {
 public:
  explicit TCustomMSDataSet(TComponent* owner);
  ~TCustomMSDataSet() override;
  const char* ClassName() const override { return "TCustomMSDataSet"; }

  TMSConnection* Connection() const { return FConnection; }
  void SetConnection(TMSConnection* value);

  const String& SQL() const { return FSQL; }
  // Sets the text (closing the dataset); parameters are made again from its
  // names, keeping the values of those that stay.
  void SetSQL(const String& value);
  // A condition the server applies besides the statement's own WHERE clause
  // (joined with AND); SQL keeps its text. Set on an open dataset, the rows
  // are read again under it.
  const String& FilterSQL() const { return FFilterSQL; }
  void SetFilterSQL(const String& value);
  TParams& Params();
  TParam& ParamByName(StringView name) { return Params().ParamByName(name); }
  void SetMacro(const String& name, const String& value) { FQuery->SetMacro(name, value); }

  // The statements that write changes back; empty ones are not run.
  String SQLInsert, SQLUpdate, SQLDelete, SQLRefresh, SQLLock;
  // Statements shared with other datasets, run in place of the dataset's
  // own where they are not empty; none when it is freed.
  TMSUpdateSQL* UpdateObject() const { return FUpdateObject; }
  void SetUpdateObject(TMSUpdateSQL* value);
  // The statement that writes a change of the type: the update object's,
  // else the dataset's own.
  const String& UpdateStatement(TStatementType type) const;
  const String& UpdatingTable() const { return FUpdatingTable; }
  void SetUpdatingTable(const String& value) { FUpdatingTable = value; }
  String KeyFields;
  TRefreshOptions RefreshOptions = 0;
  TMSDataSetOptions Options;
  Integer CommandTimeout = 0;
  // Every row is read at open; otherwise FetchRows at open and a block more
  // whenever the dataset moves past the last row read (Last reads the rest).
  bool FetchAll() const { return FFetchAll; }
  virtual void SetFetchAll(bool value) { FFetchAll = value; }
  Integer FetchRows = 25;
  bool ReadOnly = false;
  // False: ":name" in the statement is text, not a parameter.
  bool ParamCheck = true;
  bool Debug = false;
  // The rows are read forward only: First after the dataset has left its
  // first row (by Next or Last) is refused.
  bool UniDirectional = false;

  TUpdateExecuteEvent BeforeUpdateExecute;
  TUpdateExecuteEvent AfterUpdateExecute;
  std::function<void(TDataSet*, bool result)> AfterExecute;

  // Runs the statement without reading rows.
  virtual void Execute();
  // Opens the statement's next result set that has rows in place of this
  // one; false, and closed, when there is none.
  bool OpenNext();
  Int64 RowsAffected() const { return FRowsAffected; }
  // Reads the current record again by SQLRefresh; refused over a row whose
  // cached change is not applied yet (the read would take its place).
  void RefreshRecord();
  // Refresh's refusal, raised by every road that reads the rows again while
  // cached changes wait to be applied (they would be dropped unwritten).
  void CheckUpdatesApplied();
  // Whether the current row holds a cached change not applied yet.
  bool RowUpdatePending();
  // A post (or an apply of cached updates) whose statement wrote the row
  // and whose read-back then failed takes the row as written: the dataset
  // leaves insert or edit state with the row as posted, so that another
  // try does not write it a second time, and then raises that only the
  // read-back failed, with its reason.
  void Post() override;
  void ApplyUpdates(TUpdateRecKinds kinds) override;
  using TMemDataSet::ApplyUpdates;
  // Whether the row the updater writes is a cached row being applied: the
  // dataset browses, and its fields show the row in the apply's buffers.
  bool ApplyingCachedRow() const { return !IsEditState(State()) && Data() != nullptr && Data()->FInCacheProcessing; }
  // The name of a field's column as the server reported it, whatever the
  // field is called in the dataset (upper-cased, say); the field's own name
  // for a field of no column of the result.
  const String& ColumnName(const TField& field) const;

  TDataSetServiceClass GetDataSetServiceClass() override { return &NewDataSetService<TMSDataSetService>; }

 protected:
  friend class TMSDataSetUpdater;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  // After a failed fetch the rows read so far are not the result's count:
  // it raises that failure, as every later fetch does.
  Integer GetRecordCount() override;
  // The columns of the statement, for definitions without an open.
  void InternalInitFieldDefs() override;
  void InternalRefresh() override;
  // With roBeforeEdit the row is read again before the edit starts.
  void InternalEdit() override;
  bool GetCanModify() const override { return Active() && !ReadOnly; }
  // A memo of '' is the server's '', not its NULL.
  bool KeepsEmptyBlobs() const override { return true; }
  // A '?' in place of a character an 8-bit field cannot hold would reach
  // the server as if it were typed.
  bool RefusesCharsNotInCodePage() const override { return true; }
  void Notification(TComponent* component, bool removing) override;
  void CreateIRecordSet() override;
  // After an update statement ran; the base calls AfterUpdateExecute.
  virtual void DoAfterUpdateExecute(TStatementTypes types, TParams& params);
  // Raises without a connection; opens one found lost anew.
  void CheckConnection() const;
  // Called while the read-back of a written row fails (inside the
  // handler): the failure is kept and raised once the post is over.
  // Where the write goes with the failure (the host's transaction ended by
  // it, or the post's own, rolled back by the post) it is raised again at
  // once instead.
  virtual void ReadBackFailed(const Exception& error);
  // The statement's parameters with the values of the current record.
  void FillStatementParams(const String& sql, TParams& params);
  TMSQueryData* Store() const { return static_cast<TMSQueryData*>(Data()); }
  // A dataset whose rows come from query's own statement (a procedure's
  // call) in place of a text.
  TCustomMSDataSet(TComponent* owner, std::unique_ptr<TMSQuery> query);
  TMSQuery& Query() const { return *FQuery; }
  // Runs the statement again and adds its rows to the store after those it
  // holds, every one read, but for the rows whose keyFields values the
  // store holds already (or held when it read them).
  void AppendQueryRows(const String& keyFields);
  // Adds a value to a text of several, null told from '' and each value
  // from the next.
  static void AddKeyText(String& key, const Variant& value);
  // The fields that tell one row from the others, as a ";" list; none
  // when empty.
  virtual String RowKeyFields() const { return KeyFields; }
  // The store's descriptions of the named fields, those it has.
  std::vector<TFieldDesc*> KeyDescs(const String& keyFields) const;
  // The values of the key fields of a stored row, as one text.
  String ItemKey(TItemHeader* item, const std::vector<TFieldDesc*>& keys) const;

 private:
  // Runs the statement and takes its columns for the store.
  void OpenQuery();
  // Reads the next block of rows (with every, all that are left) from the
  // cursor straight into the store, after any rows the query holds.
  bool LoadRows(bool every);
  // A further block into the store; false when the result has no more.
  bool FetchMoreRows();
  Variant StatementValue(TField* field, bool old);

  TMSConnection* FConnection = nullptr;
  TMSUpdateSQL* FUpdateObject = nullptr;
  String FSQL, FFilterSQL;
  // The statement with its parameters and macros; open with the dataset,
  // for the rows still to come and the further result sets.
  std::unique_ptr<TMSQuery> FQuery;
  // Set while the dataset reopens on the query's next result set.
  bool FOpeningNext = false;
  String FUpdatingTable;
  Int64 FRowsAffected = -1;
  bool FFetchAll = true;
  // Why the read-back of the row just written failed; raised by the post.
  String FReadBackFailure;
  // Runs a post or an apply, then raises a read-back failure kept meanwhile.
  void RaisingReadBackFailure(const std::function<void()>& write);
};
