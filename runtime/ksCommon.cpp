/*
 * Implements the host hook table as one process-wide object, made by Redirected() on first use.
 * Each forwarding method calls its hook when one is set, and otherwise gives a neutral answer:
 * nothing happens, or it returns null, false, the key unchanged or the default. Level settings go
 * through FSettingsRead_Callback, which gets a section name chosen by the level. ksSleep,
 * ksSleepLog and ksPause all pass through PauseLog, which logs to the autotest hook and the timing
 * records before and after running the wait function. The list helpers split text at a delimiter
 * and join it again without the matching items.
 */
#include "runtime/ksCommon.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/rtl/Strings.h"
#include "runtime/MeasureTime.h"

namespace {

// Filled only by Redirected() and emptied by ksCommonFinalize; a call to Redirected() after the
// finalize makes a new table with every hook empty.
std::unique_ptr<TRedirectedFunctions> URedirected;

// Used to turn the comma-separated name lists into another delimiter, e.g. "A,B" with ';' gives
// "A;B".
String Replaced(StringView text, WideChar from, WideChar to) {
  String result(text);
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

}  // namespace

TSettingsRead_Callback FSettingsRead_Callback;
int DefaultLockTimeout = 2000;
int DefaultConnectionTimeout = 15;

// Clear sets ReportIsTreeFormName and DeleteAddedReportMenuItems to true and the delimiter to ';'.
// These differ from the member defaults (false, false, '\0'), so a cleared object is not equal to
// a freshly built one.
void TksReportGenerateTreeData::Clear() {
  ObjectId.clear();
  Language.clear();
  DocType.clear();
  FormNamesCommaText.clear();
  OnClickEvent = nullptr;
  ReportIsTreeFormName = true;
  DeleteAddedReportMenuItems = true;
  FormNamesDelimiter = u';';
}

String TksReportGenerateTreeData::FormNames(WideChar delimiter) const {
  return Replaced(FormNamesCommaText, u',', delimiter);
}

String TksReportGenerateTreeData::FormNamesLUMO(WideChar delimiter) const {
  // RemoveString lower-cases the whole list, and that is why the result is lower case. For
  // example, "TBudget,Sales" with '|' gives "sales".
  String names = RemoveString(u"Budget", FormNamesLUMOCommaText, u',', false);
  names = RemoveString(u"TBudget", names, u',', false);
  return Replaced(names, u',', delimiter);
}

void TRedirectedFunctions::NotifyActiveControlChanged(TComponent* sender) const {
  if (FNotifyActiveControlChanged) FNotifyActiveControlChanged(sender);
}

TDataSet* TRedirectedFunctions::ReportListQuery(const TksReportGenerateTreeData& data) const {
  return FReportListQuery ? FReportListQuery(data) : nullptr;
}

TDataSet* TRedirectedFunctions::ReportTreeQuery(const TksReportGenerateTreeData& data) const {
  return FReportTreeQuery ? FReportTreeQuery(data) : nullptr;
}

// Without a hook the answer is false, so a library with no host never counts as running under
// autotest.
bool TRedirectedFunctions::IsAutotest() const { return FIsAutoTest ? FIsAutoTest() : false; }

bool TRedirectedFunctions::IsNavigatorDescendingOrder(TComponent* control) const {
  return FIsNavigatorDescendingOrder ? FIsNavigatorDescendingOrder(control) : false;
}

bool TRedirectedFunctions::IsNavigatorInternalDS(TComponent* control) const {
  return FIsNavigatorINternalDS ? FIsNavigatorINternalDS(control) : false;
}

bool TRedirectedFunctions::IsNavigatorDocTypeForm(TComponent* control) const {
  return FIsDocTypeForm ? FIsDocTypeForm(control) : false;
}

void TRedirectedFunctions::FilterGet(TComponent* parentComponent, String& filterStorage, bool& success) const {
  if (FFilterGet) FFilterGet(parentComponent, filterStorage, success);
}

void TRedirectedFunctions::FilterSave(TComponent* parentComponent, String& filterStorage, bool& success) const {
  if (FFilterSave) FFilterSave(parentComponent, filterStorage, success);
}

// Without a hook the key passes through unchanged in both directions, so view and key are then the
// same text.
String TRedirectedFunctions::GetKeyViewFromKey(const String& key) const {
  return FGetKeyViewFromKey ? FGetKeyViewFromKey(key) : key;
}

String TRedirectedFunctions::GetKeyFromKeyView(const String& key) const {
  return FGetKeyFromKeyView ? FGetKeyFromKeyView(key) : key;
}

String TRedirectedFunctions::RIniReadString(const String& listName, const String& key,
                                            const String& defaultValue) const {
  return FIniReadString ? FIniReadString(listName, key, defaultValue) : defaultValue;
}

void TRedirectedFunctions::AutotestLogSQL(const String& sql, const String& params, const String& group,
                                          const String& datasetName, const String& caption,
                                          const String& ownerName, const String& ownerClassName,
                                          TDateTime duration, TDateTime durationTotal, int nGroup,
                                          const String& guid) const {
  if (FAutotestLogSQL)
    FAutotestLogSQL(sql, params, group, datasetName, caption, ownerName, ownerClassName, duration, durationTotal,
                    nGroup, guid);
}

bool TRedirectedFunctions::IsNavigatorYearOrder() const {
  // The default "F" is not "0", so with no ini hook this returns false.
  return RIniReadString(u"ProgramC", u"NoNavigatorYearOrder", u"F") == u"0";
}

// Returns a reference into the unique_ptr, so callers must not keep it across ksCommonFinalize.
TRedirectedFunctions& Redirected() {
  if (!URedirected) URedirected = std::make_unique<TRedirectedFunctions>();
  return *URedirected;
}

String ReadRegisteredIni(TIniKeyType keyType, const String& key, const String& defaultValue) {
  // Indexed by the enum value, so the order must follow TIniKeyType: ktUser (1) gives
  // "stProgramU". Slot 0 is never read because ktNone returns the default first.
  static const char16_t* const Sections[] = {nullptr, u"stProgramU", u"stProgramM", u"stProgramC"};
  if (keyType == ktNone || !FSettingsRead_Callback) return defaultValue;
  return FSettingsRead_Callback(Sections[keyType], key, defaultValue);
}

Int64 GetTickCountEx() {
  using namespace std::chrono;
  // steady_clock does not follow wall-clock changes, so differences stay right even when the
  // system time is set.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives "1" or "0", which TksConvert::ToBool reads back as true or false.
String ksBoolToStr(bool value) { return value ? u"1" : u"0"; }

namespace {

void PauseLog(const TComponent* component, Cardinal milliseconds, const String& ownerName,
              const String& ownerClassName, const std::function<void()>& wait) {
  const String caption = u"Sleep(" + UIntToStr(milliseconds) + u")";
  // TDateTime counts in days, and a day has 86,400,000 ms. So 500 ms becomes 500 / 86400000 ≈
  // 5.79e-6 days.
  const TDateTime duration = milliseconds / 86400000.0;
  // Both log entries carry the requested duration, not the measured one, and the same GUID, so a
  // log reader can pair "Before Sleep" with "After Sleep".
  Redirected().AutotestLogSQL(u"", u"", u"Before Sleep", u"", caption, ownerName, ownerClassName, duration, 0, 22,
                              cSleepGUID);
  TMeasureTime::Add(component, u"Before " + caption, mtiCommonLog, true);
  wait();
  TMeasureTime::MeasureDuration(nullptr);
  Redirected().AutotestLogSQL(u"", u"", u"After Sleep", u"", caption, ownerName, ownerClassName, duration, 0, 22,
                              cSleepGUID);
}

std::function<void()> PlainSleep(Cardinal milliseconds) {
  // Captures the milliseconds by value, so the returned function still works after the caller's
  // argument is gone.
  return [milliseconds] { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
}

}  // namespace

void ksPause(Cardinal milliseconds, const TComponent* sender, const std::function<void()>& wait) {
  String name;
  String className;
  // With a null sender, the name and class name stay empty strings in the log.
  if (sender) {
    name = sender->Name();
    className = StrFromAscii(sender->ClassName());
  }
  PauseLog(sender, milliseconds, name, className, wait);
}

void ksSleep(Cardinal milliseconds, const TComponent* sender) {
  ksPause(milliseconds, sender, PlainSleep(milliseconds));
}

void ksSleepLog(const TComponent* component, Cardinal milliseconds, const String& ownerName,
                const String& ownerClassName) {
  PauseLog(component, milliseconds, ownerName, ownerClassName, PlainSleep(milliseconds));
}

// Empty text gives no items. Otherwise the result has one item more than there are delimiters,
// empty items included: "a,,b" gives "a", "", "b", and "a," gives "a", "".
std::vector<String> GetList(StringView text, WideChar delimiter) {
  std::vector<String> items;
  if (text.empty()) return items;
  size_t from = 0;
  // The loop runs up to i == size so that the text after the last delimiter is closed as an item
  // too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == delimiter) {
      items.emplace_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  return items;
}

// Both the list and value are lower-cased; items are sorted only when asked, then every equal item
// is erased and the rest joined. For example, "B" in "c,A,b" with sorted true gives "a,c".
String RemoveString(StringView value, StringView list, WideChar delimiter, bool sorted) {
  const String lowerValue = LowerCase(value);
  std::vector<String> items = GetList(LowerCase(list), delimiter);
  if (sorted) std::sort(items.begin(), items.end());
  std::erase_if(items, [&](const String& item) { return SameText(item, lowerValue); });
  String joined;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) joined.push_back(delimiter);
    joined += items[k];
  }
  return joined;
}

void ksCommonInitialize() {}

// Any hooks a host set are dropped here along with the table.
void ksCommonFinalize() { URedirected.reset(); }
