// The database component's dataset: a query dataset bound to a database
// and run on the calling thread's connection of it. It reports every open
// to the database's LogProcedure and the timing records, rewrites typed
// number text before it reaches numeric fields, compresses blob and memo
// values, writes its own update statements (ksDatasetViewUpdate), runs the
// key-change procedures after updates (ksDatasetKeyChange.cpp), posts in a
// transaction of its own when asked and reports every post's outcome.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "component/ksdatabase/MSDataSet.h"
#include "component/ksdatabase/ksDatasetViewUpdate.h"
#include "component/ksdatabase/ksMacros.h"
#include "platform/rtl/StringList.h"
#include "runtime/CBlobStream.h"

class TksDatabase;
class TksDataset;

using TAfterPostExEvent = std::function<void(TDataSet* dataSet, bool fromError)>;
using TGetCompressionOptionsEvent =
    std::function<void(TField* field, bool& compressBlobs, TksCompressionAlgorithm& algorithm,
                       TksCompressionLevel& level)>;
using TDeleteErrorCheckEvent = std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action,
                                                  bool flag, const String& text)>;

// The updater: statement types the dataset ignores are not run, a new
// row's identity is read back after its insert, and a post's own
// transaction ends once the row is written and read back.
class TksDatasetUpdater : public TMSDataSetUpdater {
 public:
  using TMSDataSetUpdater::TMSDataSetUpdater;
  TksDataset* DatasetRef() const;
  bool PerformSQL(const String& sql, TStatementTypes types) override;
  bool PerformDelete() override;
  bool PerformAppend() override;
  bool PerformUpdate() override;

 protected:
  void ReadBack(TStatementType type) override;
};

class TksDataSetService : public TMSDataSetService {
 public:
  using TMSDataSetService::TMSDataSetService;
  void CreateDataSetUpdater() override;
};

// A listener told before or after a dataset posts, with the fields it wrote.
class TksDatasetPostLink : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TksDatasetPostLink"; }
  std::function<void(TksDataset* sender, const String& lastModifiedFields)> Event;
};
// The post links; empty unless a host adds some.
std::vector<TksDatasetPostLink*>& UListBeforePostLink();
std::vector<TksDatasetPostLink*>& UListAfterPostLink();
// Drops the empty entries of links, then calls each link's event in order.
void PostEventNotify(std::vector<TksDatasetPostLink*>& links, TksDataset* dataset, const String& fields);

// Which key-change setting a database has found (ksDatabase keeps it).
enum TksChangePKeySetting { cpkNull, cpkFalse, cpkTrue };

class TksDataset : public TCustomMSDataSet {
 public:
  explicit TksDataset(TComponent* owner);
  ~TksDataset() override;
  const char* ClassName() const override { return "TksDataset"; }

  TksDatabase* Database() const { return FDatabase; }
  // Binds the database and takes the calling thread's connection of it.
  void SetDatabase(TksDatabase* value);
  TksDatasetViewUpdate& ViewUpdate() { return *FViewUpdate; }
  const TksDatasetViewUpdate& ViewUpdate() const { return *FViewUpdate; }
  void SetName(const String& value) override;

  // False is taken only when the database allows it.
  void SetFetchAll(bool value) override;
  bool QueryRecCount() const { return Options.QueryRecCount; }
  void SetQueryRecCount(bool) { Options.QueryRecCount = false; }
  bool Editable() const { return !ReadOnly; }
  void SetEditable(bool value) { ReadOnly = !value; }
  TStatementTypes IgnoreSQL() const { return FIgnoreSQL; }
  void SetIgnoreSQL(TStatementTypes value);

  String RITable;
  String LastError;
  TStringList PrimaryColNames, slTag;
  bool Cached = false, RequestLive = false, LocateInsert = false, AddRowidToSQL = false, ORACompatibility = true,
       DontHandleException = false;
  bool RebuildFieldsBeforeOpen = false;
  bool FieldNamesToUpperCase = false;
  bool FloatFormatFix = true;
  bool AutoTransactOnPost = false;
  Integer TransactionCount = 0;
  bool CompressBlobs = false;
  TksCompressionAlgorithm CompressionAlg = caZLIB;
  TksCompressionLevel CompressionLevel = TksCompressionLevel::clNormal;
  TGetCompressionOptionsEvent OnGetCompressionOptions;
  bool VisualActive = true;
  TAfterPostExEvent AfterPostEx;

  // The key-change list (key field = procedure, "NULL" without one); nil
  // until made.
  TStringList* slFieldsChangePKey() const { return FFieldsChangePKey.get(); }
  void FreeFieldsChangePKey() { FFieldsChangePKey.reset(); }

  // Master and detail (MasterSource, MasterFields, DetailFields and
  // DetailDelay of the record store): where the statement has parameters
  // named as the detail fields (or as the master fields), they take the
  // master row's values and the dataset runs again when the master row
  // changes (after DetailDelay milliseconds when set); with
  // LocalMasterDetail, or without such parameters, all rows are read once
  // and those of the master row are shown. While cached changes wait to be
  // applied, a move of the master row does not read the rows again: the
  // rows of the master rows read so far stay, changes and all, the rows of
  // a master row not read yet are added, and the detail fields show those
  // of the current master row (without detail fields the move is refused
  // as Refresh is).
  // The dataset option of that name, one value under both names.
  bool& LocalMasterDetail = Options.LocalMasterDetail;
  bool UseLocalMasterDetailFilter() override;
  void RefreshDetail() override;
  void CheckMasterMove() override;

  // The text's "&name" macros, set by name or through Macros.
  void SetMacro(const String& name, const String& value);
  TksMacros& Macros();
  TksMacro* FindMacro(StringView name) { return Macros().FindMacro(name); }
  TksMacro& MacroByName(StringView name) { return Macros().MacroByName(name); }
  // Taken for forms made for another server, and ignored.
  bool OraLobOptions = false;

  void SetParam(const String& name, const String& value);
  void SetParam(const String& name, Integer value);
  static Variant StrToFloatFix(const String& text);
  static Variant StrToIntFix(const String& text);
  // The number text as the field takes it: thousands removed, one decimal
  // separator, the sign in front (see the numeric text fix).
  static String FixFloatText(const String& text, bool integerOnly);
  static bool CanCompressField(const TField* field);

  void Post() override;
  void Execute() override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void ReadBlobData(TField* field, std::string& bytes) override;
  TDataSetServiceClass GetDataSetServiceClass() override { return &NewDataSetService<TksDataSetService>; }
  void Prepare() override;
  void UnPrepare() override;
  virtual void RebuildFields();
  virtual void DoAfterPostEx(bool fromError);

  // Key-change procedures (ksDatasetKeyChange.cpp).
  void TestChangePKeyExists();
  void ChangePKeyPrepare();
  void ChangePKeyExecute(TStatementTypes types);
  void ChangePKeySpExecute();
  bool AllowRIUpdate();

  // Code pages of the table's 8-bit columns (ksDatasetCodePages.cpp).
  // Over FreeTDS an 8-bit column is read and written as UTF-16, which the
  // server converts to the column's own code page, putting a substitute
  // for a character that page lacks: such a text is refused before the
  // post, naming the field.
  void CheckColumnCodePages();

  // The value queries' reading: a value of the current row.
  Variant Value(Integer index) const { return Fields()[index]->AsVariant(); }
  Variant FieldValue(StringView name) const { return FieldByName(name)->AsVariant(); }
  using TCustomMSDataSet::FieldDefs;
  const TMSFieldDef& FieldDefs(Integer index) const { return Store()->Columns.at(static_cast<size_t>(index)); }

  // Process-wide hooks; nothing here sets them.
  static inline TDeleteErrorCheckEvent DeleteErrorCheck;
  static inline TDataSetNotifyEvent GlobalBeforeEdit;
  static inline bool DeleteErrorCheckSuspended = false;
  static void DoOnDatasetError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);

 protected:
  void OpenCursor(bool infoQuery) override;
  void InternalOpen() override;
  void DoAfterOpen() override;
  void DoAfterScroll() override;
  void InternalPost() override;
  void ReadBackFailed(const Exception& error) override;
  void InternalEdit() override;
  void CloseCursor() override;
  void InternalRefresh() override;
  // KeyFields, else the primary fields the updates use.
  String RowKeyFields() const override;
  void DoAfterUpdateExecute(TStatementTypes types, TParams& params) override;
  void Notification(TComponent* component, bool removing) override;

 private:
  friend class TksDatasetUpdater;
  void TakeConnection();
  // Ends the post's own transaction, if one is open; a refused commit is
  // rolled back and raised.
  void CommitPostTransaction();
  void InstallNumericTextFix();
  void RemoveNumericTextFix();
  void DoSetNumericFieldText(TField* field, const String& text);
  void LogOpen(bool after);
  // The parameters the master row fills, each with its master field; none
  // without a master.
  std::vector<std::pair<TParam*, TField*>> MasterParams();
  // Gives the parameters the master row's values; false when there are none.
  bool FillMasterParams();
  // The master parameters' values as one text, null told from ''.
  String MasterParamValues();
  void StopKeepingDetailRows();
  // Whether the detail fields hold every master parameter's value, so that
  // the rows of several master rows can be kept apart in the store.
  bool DetailFieldsTellMasterRows();

  TksDatabase* FDatabase = nullptr;
  std::unique_ptr<TksDatasetViewUpdate> FViewUpdate;
  std::unique_ptr<TStringList> FFieldsChangePKey;
  // The table whose 8-bit columns' code pages were read, and those: each
  // column's name and code page, asked of the server once per table.
  String FCodePagesTable;
  std::vector<std::pair<String, int>> FColumnCodePages;
  TStatementTypes FIgnoreSQL = 0;
  // Fields whose own OnSetText the numeric text fix stands in front of.
  std::vector<std::pair<TField*, std::function<void(TField*, const String&)>>> FHelperList;
  std::vector<TField*> FFixedFields;
  Word FOpenStamp = 0;
  UInt64 FOpenStarted = 0;
  bool FOpenLogged = false;
  bool FTraceOpen = false;  // a traced open waits for its "AfterOpen" row
  bool FPostTransaction = false;
  // The master parameters' values whose rows the store holds while the
  // detail's cached changes are kept across moves of the master row; empty
  // otherwise.
  std::set<String> FKeptMasterValues;
  TksMacros FMacros{[this](const String& name, const String& value) { SetMacro(name, value); }};
};

// The registry of named datasets.
std::vector<TDataSet*>& DSetsList();
void RegisterExternalDataSet(TDataSet* dataSet);
void UnRegisterExternalDataSet(TDataSet* dataSet);
