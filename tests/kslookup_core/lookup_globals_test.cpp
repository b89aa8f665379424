// The lookup combo boxes' process-wide objects: the start-up values and the
// overrides, the handler registry, the list of live combo boxes, and the
// shared pool freed at shut-down.
#include <gtest/gtest.h>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyLookupCoreUnit.h"
#include "ksLookup/core/KyLookupGlobals.h"

namespace {

// Each override replaces only its own setting. With none, the lookup's own value passes through.
// goTypingTimeout makes the timeout 200 while the match mode still passes mmAnywhere through.
// Adding goMatchMode then yields mmBeginning in place of the lookup's mmAnywhere.
TEST(KyLookupGlobals, OverridesReplaceTheLookupsOwnSettings) {
  TKyGlobalSettings& settings = KyGlobalSettings();
  EXPECT_TRUE(settings.GlobalOverrides.empty());
  EXPECT_EQ(settings.GlobalMatchMode, mmBeginning);
  EXPECT_EQ(settings.MatchMode(mmAnywhere), mmAnywhere);
  EXPECT_EQ(settings.TypingTimeout(250), 250);
  settings.GlobalOverrides.insert(goTypingTimeout);
  EXPECT_EQ(settings.TypingTimeout(250), 200);
  EXPECT_EQ(settings.MatchMode(mmAnywhere), mmAnywhere);
  settings.GlobalOverrides.insert(goMatchMode);
  EXPECT_EQ(settings.MatchMode(mmAnywhere), mmBeginning);
  // Resets the process-wide object so later tests start from the start-up values.
  settings = TKyGlobalSettings();
}

TEST(KyLookupGlobals, HandlerRegistryModes) {
  TKyGlobalEventHandlerRegistry& registry = KyGlobalEventHandlerRegistry();
  int calls = 0;
  // This slot is registered with ghmOverride. The shortcut handler below is registered without a
  // mode, yet its mode reads ghmOverride too.
  registry.RegisterHandler_PropertiesOnButtonClick([&](TKyCustomLookupComboBox*, Integer) { ++calls; }, ghmOverride);
  registry.RegisterHandler_PropertiesOnGlobalShortCut([&](TKyCustomLookupComboBox*, TShortCut) { ++calls; });
  EXPECT_TRUE(registry.Get(gehPropertiesOnButtonClick).Assigned());
  EXPECT_EQ(registry.Get(gehOnGlobalShortCut).Mode, ghmOverride);
  EXPECT_FALSE(registry.Get(gehPropertiesOnLookupEdit).Assigned());
  // Calls the stored handler through its slot; this lambda accepts a null combo box.
  registry.Get(gehPropertiesOnButtonClick).ButtonClick(nullptr, 1);
  EXPECT_EQ(calls, 1);
  // Unregistering clears the handler, but the slot keeps its mode.
  registry.UnregisterHandler(gehPropertiesOnButtonClick);
  registry.UnregisterHandler(gehOnGlobalShortCut);
  EXPECT_FALSE(registry.Get(gehPropertiesOnButtonClick).Assigned());
  EXPECT_EQ(registry.Get(gehPropertiesOnButtonClick).Mode, ghmOverride);  // the mode stays
}

// Listeners hear a broadcast in the order they registered. A listener removed during the broadcast
// is skipped for the rest of it.
TEST(KyLookupGlobals, ComboBoxListBroadcastsInOrder) {
  struct Listener : IKyShiftStateListener {
    std::vector<std::pair<int, Word>>* Heard;
    int Id;
    TKyGlobalLookupComboBoxList* LeaveOnHearing = nullptr;
    IKyShiftStateListener* Other = nullptr;
    void ShiftStateChanged(Word state) override {
      Heard->push_back({Id, state});
      if (LeaveOnHearing) LeaveOnHearing->UnregisterControl(Other);
    }
  };
  std::vector<std::pair<int, Word>> heard;
  Listener a, b, c;
  a.Heard = b.Heard = c.Heard = &heard;
  a.Id = 1, b.Id = 2, c.Id = 3;
  TKyGlobalLookupComboBoxList& list = KyGlobalLookupComboBoxList();
  list.RegisterControl(&a);
  list.RegisterControl(&b);
  list.RegisterControl(&a);  // once only
  list.RegisterControl(&c);
  EXPECT_EQ(list.Count(), 3u);
  // b's hearing removes c, which then hears nothing.
  b.LeaveOnHearing = &list;
  b.Other = &c;
  // Each listener receives the combined state as 5.
  list.BroadcastShiftStateChange(ssCtrl | ssShift);
  // a and b hear in registration order; c, removed by b's handler, hears nothing.
  EXPECT_EQ(heard, (std::vector<std::pair<int, Word>>{{1, 5}, {2, 5}}));
  list.UnregisterControl(&c);  // not there: nothing
  // Emptying the shared list keeps it clean for other tests.
  list.UnregisterControl(&a);
  list.UnregisterControl(&b);
  EXPECT_EQ(list.Count(), 0u);
}

// The held connection is acquired before shut-down so that the test can check that finalizing the
// core detaches it from its pool.
TEST(KyLookupGlobals, ShutDownFreesTheHostsPoolAndStartUpRestoresEverything) {
  auto pool = std::make_unique<TKyConnectionPool>(ctMSSQL, [](TKyConnection&) {}, nullptr, 0, u"host");
  TKyConnection* held = pool->AcquireConnection(false);
  // Ownership of the pool passes to the core.
  SetLookupConnectionPool(std::move(pool));
  KyGlobalSettings().GlobalOverrides.insert(goMatchMode);
  KyLookupCoreFinalize();
  EXPECT_EQ(LookupConnectionPool(), nullptr);
  EXPECT_EQ(held->Pool(), nullptr);  // let go by the freed pool
  // The connection is given back through the static release after its pool has been freed.
  TKyConnectionPool::ReleaseConnection(held, false);
  // Re-initializing clears the overrides and registers the reserved data source names again.
  KyLookupCoreInitialize();
  EXPECT_TRUE(KyGlobalSettings().GlobalOverrides.empty());
  // The registry's reserved names are back too.
  EXPECT_NE(FindDataSource(u"Custom"), nullptr);
}

}  // namespace
