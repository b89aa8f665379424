// The host hook table and the small shared helpers of the runtime library:
// settings by level, the millisecond tick, logged sleeps, connection
// time-outs and the report-tree request.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Types.h"

class TDataSet;

using TNotifyEvent = std::function<void(TComponent* sender)>;

// What a host's report menu is asked for.
struct TksReportGenerateTreeData {
  String ObjectId;
  String Language;
  String DocType;
  TNotifyEvent OnClickEvent;
  bool ReportIsTreeFormName = false;
  bool DeleteAddedReportMenuItems = false;
  String FormNamesCommaText;
  String FormNamesLUMOCommaText;
  WideChar FormNamesDelimiter = u'\0';

  void Clear();
  String FormNames(WideChar delimiter) const;
  // The sibling product's names without its budget forms, in lower case.
  String FormNamesLUMO(WideChar delimiter) const;
};

using TksReportQuery = std::function<TDataSet*(const TksReportGenerateTreeData& data)>;
using TIsAutoTest = std::function<bool()>;
// Controls are components here: the runtime has no widgets.
using TIsNavigatorDocTypeForm = std::function<bool(TComponent* control)>;
using TKyFilterDialogFormSaveLoadEvent =
    std::function<void(TComponent* parentComponent, String& filterStorage, bool& success)>;
using TQZGetKeyFromKeyView = std::function<String(const String& key)>;
using TQZIniReadString =
    std::function<String(const String& listName, const String& key, const String& defaultValue)>;
using TQZAutotestLogSQL = std::function<void(
    const String& sql, const String& params, const String& group, const String& datasetName, const String& caption,
    const String& ownerName, const String& ownerClassName, TDateTime duration, TDateTime durationTotal, int nGroup,
    const String& guid)>;
using TShowWideStringDesigntimeEditor = std::function<bool(String& value)>;
using TShowSQLDesigntimeEditor = std::function<bool(const String& caption, String& sql)>;

// Questions only a host can answer. Every hook starts empty and an empty
// hook gives the neutral answer, so the library runs without a host.
// Hooks are set once while the host starts and read without locks.
class TRedirectedFunctions {
 public:
  void WriteNotifyActiveControlChanged(TNotifyEvent hook) { FNotifyActiveControlChanged = std::move(hook); }
  void WriteReportListQuery(TksReportQuery hook) { FReportListQuery = std::move(hook); }
  void WriteReportTreeQuery(TksReportQuery hook) { FReportTreeQuery = std::move(hook); }
  void WriteIsAutotest(TIsAutoTest hook) { FIsAutoTest = std::move(hook); }
  void WriteIsNavigatorDescendingOrder(TIsNavigatorDocTypeForm hook) { FIsNavigatorDescendingOrder = std::move(hook); }
  void WriteIsNavigatorInternalDS(TIsNavigatorDocTypeForm hook) { FIsNavigatorINternalDS = std::move(hook); }
  void WriteIsNavigatorDocTypeForm(TIsNavigatorDocTypeForm hook) { FIsDocTypeForm = std::move(hook); }
  void WriteFilterGet(TKyFilterDialogFormSaveLoadEvent hook) { FFilterGet = std::move(hook); }
  void WriteFilterSave(TKyFilterDialogFormSaveLoadEvent hook) { FFilterSave = std::move(hook); }
  void WriteGetKeyViewFromKey(TQZGetKeyFromKeyView hook) { FGetKeyViewFromKey = std::move(hook); }
  void WriteGetKeyfromKeyView(TQZGetKeyFromKeyView hook) { FGetKeyFromKeyView = std::move(hook); }
  void WriteIniReadString(TQZIniReadString hook) { FIniReadString = std::move(hook); }
  void WriteAutotestLogSQL(TQZAutotestLogSQL hook) { FAutotestLogSQL = std::move(hook); }
  const TShowWideStringDesigntimeEditor& ShowWideStringDesigntimeEditor() const {
    return FShowWideStringDesigntimeEditor;
  }
  void SetShowWideStringDesigntimeEditor(TShowWideStringDesigntimeEditor hook) {
    FShowWideStringDesigntimeEditor = std::move(hook);
  }
  const TShowSQLDesigntimeEditor& ShowSQLDesigntimeEditor() const { return FShowSQLDesigntimeEditor; }
  void SetShowSQLDesigntimeEditor(TShowSQLDesigntimeEditor hook) { FShowSQLDesigntimeEditor = std::move(hook); }

  void NotifyActiveControlChanged(TComponent* sender) const;
  TDataSet* ReportListQuery(const TksReportGenerateTreeData& data) const;
  TDataSet* ReportTreeQuery(const TksReportGenerateTreeData& data) const;
  bool IsAutotest() const;
  bool IsNavigatorDescendingOrder(TComponent* control) const;
  bool IsNavigatorInternalDS(TComponent* control) const;
  bool IsNavigatorDocTypeForm(TComponent* control) const;
  void FilterGet(TComponent* parentComponent, String& filterStorage, bool& success) const;
  void FilterSave(TComponent* parentComponent, String& filterStorage, bool& success) const;
  String GetKeyViewFromKey(const String& key) const;
  String GetKeyFromKeyView(const String& key) const;
  String RIniReadString(const String& listName, const String& key, const String& defaultValue) const;
  void AutotestLogSQL(const String& sql, const String& params, const String& group, const String& datasetName,
                      const String& caption, const String& ownerName, const String& ownerClassName,
                      TDateTime duration, TDateTime durationTotal, int nGroup, const String& guid) const;
  // True when the company setting "NoNavigatorYearOrder" reads "0".
  bool IsNavigatorYearOrder() const;

 private:
  TNotifyEvent FNotifyActiveControlChanged;
  TksReportQuery FReportListQuery;
  TksReportQuery FReportTreeQuery;
  TIsAutoTest FIsAutoTest;
  TIsNavigatorDocTypeForm FIsNavigatorDescendingOrder;
  TIsNavigatorDocTypeForm FIsNavigatorINternalDS;
  TIsNavigatorDocTypeForm FIsDocTypeForm;
  TKyFilterDialogFormSaveLoadEvent FFilterGet;
  TKyFilterDialogFormSaveLoadEvent FFilterSave;
  TQZGetKeyFromKeyView FGetKeyViewFromKey;
  TQZGetKeyFromKeyView FGetKeyFromKeyView;
  TQZIniReadString FIniReadString;
  TQZAutotestLogSQL FAutotestLogSQL;
  TShowWideStringDesigntimeEditor FShowWideStringDesigntimeEditor;
  TShowSQLDesigntimeEditor FShowSQLDesigntimeEditor;
};

// The process's hook table, made on first use; never null.
TRedirectedFunctions& Redirected();

enum TIniKeyType { ktNone, ktUser, ktMachine, ktCompany };
using TSettingsRead_Callback =
    std::function<String(const String& section, const String& key, const String& defaultValue)>;
extern TSettingsRead_Callback FSettingsRead_Callback;

// Lock time-out of pooled connections in milliseconds.
extern int DefaultLockTimeout;
// Connection time-out of pooled connections in seconds.
extern int DefaultConnectionTimeout;

inline constexpr char16_t cSleepGUID[] = u"{4FBDADD2-7B90-42AF-AE12-C5D10F4BF3D8}";

// A program setting of the level; the default without a settings callback.
String ReadRegisteredIni(TIniKeyType keyType, const String& key, const String& defaultValue);
// Milliseconds of a monotonic clock; only differences mean anything.
Int64 GetTickCountEx();
String ksBoolToStr(bool value);
// Sleeps, logged to the automated-test hook and the timing records.
void ksSleep(Cardinal milliseconds, const TComponent* sender);
void ksSleepLog(const TComponent* component, Cardinal milliseconds, const String& ownerName,
                const String& ownerClassName);
// A pause recorded as ksSleep records it, waited by wait instead of a plain
// sleep (a wait that ends early when what it waits for comes).
void ksPause(Cardinal milliseconds, const TComponent* sender, const std::function<void()>& wait);

// The items of text split at every delimiter (strict, no quoting).
std::vector<String> GetList(StringView text, WideChar delimiter);
// The lower-cased list without the items equal to value ignoring case.
String RemoveString(StringView value, StringView list, WideChar delimiter, bool sorted);

// Start-up and end of the units: the hook table is freed at the end.
void ksCommonInitialize();
void ksCommonFinalize();
