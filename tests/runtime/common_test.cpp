// The hook table, settings by level, ticks, logged sleeps and timing records.
#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Strings.h"
#include "runtime/MeasureTime.h"
#include "runtime/ksCommon.h"

namespace common_test {

namespace {

std::string U8(StringView s) { return StringToUtf8(s); }

// Every test leaves the process's hook table as it found it: empty.
struct HookReset {
  ~HookReset() {
    ksCommonFinalize();
    FSettingsRead_Callback = nullptr;
  }
};

TEST(RedirectedFunctions, UnsetHooksGiveNeutralAnswers) {
  HookReset reset;
  TRedirectedFunctions& r = Redirected();
  // Redirected returns the same table on every call.
  EXPECT_EQ(&r, &Redirected());
  // With no hook set, reads give back their default, and checks such as IsNavigatorYearOrder give
  // false.
  EXPECT_EQ(U8(r.RIniReadString(u"ProgramC", u"NoNavigatorYearOrder", u"F")), "F");
  EXPECT_FALSE(r.IsNavigatorYearOrder());
  EXPECT_EQ(U8(r.GetKeyFromKeyView(u"k1")), "k1");
  EXPECT_EQ(U8(r.GetKeyViewFromKey(u"k2")), "k2");
  EXPECT_FALSE(r.IsAutotest());
  EXPECT_FALSE(r.IsNavigatorDocTypeForm(nullptr));
  TksReportGenerateTreeData data;
  EXPECT_EQ(r.ReportTreeQuery(data), nullptr);
  String storage = u"kept";
  bool success = true;
  // An unset FilterGet leaves both storage and success as they were.
  r.FilterGet(nullptr, storage, success);
  EXPECT_EQ(U8(storage), "kept");
  EXPECT_TRUE(success);
  r.AutotestLogSQL(u"", u"", u"", u"", u"", u"", u"", 0, 0, 0, u"");
  r.NotifyActiveControlChanged(nullptr);
}

TEST(RedirectedFunctions, SetHooksAreCalledAndTheirFailuresPass) {
  HookReset reset;
  for (const char16_t* answer : {u"0", u"1", u"", u"F"}) {
    // The hook checks that it is asked for section ProgramC and key NoNavigatorYearOrder.
    Redirected().WriteIniReadString([answer](const String& list, const String& key, const String&) {
      EXPECT_EQ(U8(list), "ProgramC");
      EXPECT_EQ(U8(key), "NoNavigatorYearOrder");
      return String(answer);
    });
    // The result is true only for the answer "0"; "1", the empty string and "F" all give false.
    EXPECT_EQ(Redirected().IsNavigatorYearOrder(), String(answer) == u"0") << U8(answer);
  }
  Redirected().WriteIsAutotest([]() -> bool { throw Exception(u"host failed"); });
  // An exception thrown by a hook reaches the caller.
  EXPECT_THROW(Redirected().IsAutotest(), Exception);
}

TEST(KsCommon, ReadRegisteredIniByLevel) {
  HookReset reset;
  // With no callback set, the default comes back.
  EXPECT_EQ(U8(ReadRegisteredIni(ktCompany, u"Thread_MaxConnections", u"10")), "10");
  // The callback echoes section/key, so each level shows which section it reads.
  FSettingsRead_Callback = [](const String& section, const String& key, const String&) { return section + u"/" + key; };
  // ktNone gives the default; unlike the other levels, it does not come back as a section/key
  // echo.
  EXPECT_EQ(U8(ReadRegisteredIni(ktNone, u"k", u"d")), "d");
  EXPECT_EQ(U8(ReadRegisteredIni(ktUser, u"k", u"d")), "stProgramU/k");
  EXPECT_EQ(U8(ReadRegisteredIni(ktMachine, u"k", u"d")), "stProgramM/k");
  EXPECT_EQ(U8(ReadRegisteredIni(ktCompany, u"k", u"d")), "stProgramC/k");
}

TEST(KsCommon, ReportTreeDataNames) {
  TksReportGenerateTreeData data;
  data.FormNamesLUMOCommaText = u"Budget,Sales,TBUDGET,Stock";
  // Of the four names, only sales and stock come out, lower-cased and joined by the given
  // delimiter.
  EXPECT_EQ(U8(data.FormNamesLUMO(u';')), "sales;stock");
  data.FormNamesCommaText = u"A,B,C";
  EXPECT_EQ(U8(data.FormNames(u';')), "A;B;C");
  // Clear empties the names and sets both flags to true and the delimiter to ';'.
  data.Clear();
  EXPECT_EQ(U8(data.FormNames(u';')), "");
  EXPECT_TRUE(data.ReportIsTreeFormName);
  EXPECT_TRUE(data.DeleteAddedReportMenuItems);
  EXPECT_EQ(data.FormNamesDelimiter, u';');
  // Both "B" and "b" are removed, and the rest comes back sorted.
  EXPECT_EQ(U8(RemoveString(u"b", u"c,B,a,b", u',', true)), "a,c");
  // Empty items between delimiters are kept, so "a,,b" gives three; an empty string gives none.
  EXPECT_EQ(GetList(u"a,,b", u',').size(), 3u);
  EXPECT_TRUE(GetList(u"", u',').empty());
}

TEST(KsCommon, TicksAndSleepLog) {
  HookReset reset;
  EXPECT_EQ(U8(ksBoolToStr(false)), "0");
  EXPECT_EQ(U8(ksBoolToStr(true)), "1");
  std::vector<std::string> groups;
  // Records one line per log call, so the two calls ksSleep makes can be compared in order.
  Redirected().WriteAutotestLogSQL([&](const String&, const String&, const String& group, const String&,
                                       const String& caption, const String& ownerName, const String& ownerClass,
                                       TDateTime duration, TDateTime, int nGroup, const String& guid) {
    groups.push_back(U8(group) + "|" + U8(caption) + "|" + U8(ownerName) + "|" + U8(ownerClass) + "|" +
                     std::to_string(nGroup) + "|" + U8(guid));
    // The duration is in days: 50 ms is 50 / 86400000 of a day.
    EXPECT_DOUBLE_EQ(duration, 50 / 86400000.0);
  });
  TComponent sender(nullptr);
  sender.SetName(u"Pool");
  const Int64 before = GetTickCountEx();
  ksSleep(50, &sender);
  const Int64 elapsed = GetTickCountEx() - before;
  // The lower bound of 49 allows for tick rounding; the upper bound catches a sleep far too long.
  EXPECT_GE(elapsed, 49);
  EXPECT_LT(elapsed, 1000);
  const std::string tail = "|Sleep(50)|Pool|TComponent|22|{4FBDADD2-7B90-42AF-AE12-C5D10F4BF3D8}";
  // ksSleep logs once before and once after the sleep, with the sender's name and class.
  EXPECT_EQ(groups, (std::vector<std::string>{"Before Sleep" + tail, "After Sleep" + tail}));
}

TEST(Guid, TextRoundTripsAndIsRandom) {
  const TGUID a = CreateGUID();
  const String text = GUIDToString(a);
  // 38 characters: 32 hex digits, four dashes and the braces.
  ASSERT_EQ(text.size(), 38u);
  // Index 15 is the first digit of the third group, which is 4 for a random GUID.
  EXPECT_EQ(text[15], u'4');
  EXPECT_EQ(StringToGUID(text), a);
  EXPECT_NE(CreateGUIDStr(), CreateGUIDStr());
  // Lower-case hex is accepted; the text written back is upper case.
  EXPECT_EQ(U8(GUIDToString(StringToGUID(u"{4fbdadd2-7b90-42af-ae12-c5d10f4bf3d8}"))),
            "{4FBDADD2-7B90-42AF-AE12-C5D10F4BF3D8}");
  // The bad inputs are empty, one digit short, a wrong separator, and a non-hex digit.
  for (const char16_t* bad : {u"", u"{4FBDADD2-7B90-42AF-AE12-C5D10F4BF3D}", u"{4FBDADD2x7B90-42AF-AE12-C5D10F4BF3D8}",
                              u"{4FBDADD2-7B90-42AF-AE12-C5D10F4BF3DG}"})
    EXPECT_THROW(StringToGUID(bad), EConvertError) << U8(bad);
}

TEST(MeasureTime, WithoutCollectorNothingIsKept) {
  TComponent form(nullptr);
  auto* edit = new TComponent(&form);
  EXPECT_FALSE(TMeasureTime::Enabled());
  // With no collector alive, Enabled is false and Add keeps nothing.
  EXPECT_EQ(TMeasureTime::Add(edit, u"x", mtiDataset, true), nullptr);
  TMeasureTime::Idle();
  EXPECT_EQ(edit->ComponentCount(), 0);
  // MeasureDuration adds one child component to the one it is given.
  TMeasureTime::MeasureDuration(edit);
  ASSERT_EQ(edit->ComponentCount(), 1);  // the marker, made on first use
  const String guid = TMeasureTime::ReturnGUID(edit, false);
  // ReturnGUID is stable for one component and adds no second child.
  EXPECT_EQ(guid, TMeasureTime::ReturnGUID(edit, false));
  EXPECT_EQ(edit->ComponentCount(), 1);
  // Without a component, every call gives a new GUID.
  EXPECT_NE(TMeasureTime::ReturnGUID(nullptr, false), TMeasureTime::ReturnGUID(nullptr, false));
}

TEST(MeasureTime, ThreadsRecordsCloseOnlyTheirOwn) {
  // Records are kept only while this collector exists.
  TMeasureTime collector(mtkMeasure);
  const auto first = TMeasureTime::Add(nullptr, u"first", mtiDataset, true);
  // Another thread adds a record of its own, so the list holds two.
  std::thread([] { TMeasureTime::Add(nullptr, u"other", mtiDataset, true); }).join();
  ASSERT_EQ(collector.ListData().size(), 2u);
  EXPECT_FALSE(first->IsStopped());
  const auto other = collector.ListData()[1];
  // A new Add stops only the earlier open record of the same thread.
  TMeasureTime::Add(nullptr, u"second", mtiDataset, true);
  EXPECT_TRUE(first->IsStopped());
  EXPECT_FALSE(other->IsStopped());
  // Identities rise in the order records are added.
  EXPECT_GT(collector.ListData()[2]->Identity(), first->Identity());

  TMeasureTime::Idle();
  const auto idle = collector.ListData().back();
  EXPECT_EQ(idle->MeasureID(), mtiIdle);
  EXPECT_EQ(U8(idle->MessageStr()), "Application Idle");
  // A second Idle stops the open idle record.
  TMeasureTime::Idle();
  EXPECT_TRUE(idle->IsStopped());
  EXPECT_EQ(idle->DurationMS(), 0);

  const String before = TMeasureTime::OperationGUID();
  // Records added between Start and Finish share an operation GUID that differs from the one
  // outside.
  TMeasureTime::Start(nullptr, u"op", true);
  const auto a = TMeasureTime::Add(nullptr, u"a", mtiDataset, true);
  const auto b = TMeasureTime::Add(nullptr, u"b", mtiDataset, true);
  TMeasureTime::Finish(nullptr);
  EXPECT_EQ(a->OperationGUID(), b->OperationGUID());
  EXPECT_NE(a->OperationGUID(), before);
  EXPECT_NE(a->OperationGUID(), TMeasureTime::OperationGUID());
  // Start's record is fourth from the end: a, b and one more record after Finish follow it.
  EXPECT_EQ(U8(collector.ListData()[collector.ListData().size() - 4]->MessageDetail()), "START");
}

}  // namespace

}  // namespace common_test
