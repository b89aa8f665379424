// Owned components: the notice each owned component hears when a sibling
// goes, left out for those that do not listen, and removal in any order.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Component.h"
#include "platform/rtl/Strings.h"

namespace component_test {

namespace {

// Writes "<own tag> heard <removed tag>" for every notice.
class TListener : public TComponent {
 public:
  TListener(TComponent* owner, int tag, std::string& log) : TComponent(owner), FLog(log) { SetTag(tag); }
  // Another sibling to remove when this one hears of the given one.
  TComponent* AlsoRemoveOn = nullptr;
  TComponent* AlsoRemove = nullptr;

 protected:
  void Notification(TComponent* component, bool removing) override {
    FLog += std::to_string(Tag()) + " heard " + std::to_string(component->Tag()) + (removing ? "; " : "?; ");
    if (component == AlsoRemoveOn && AlsoRemove != nullptr) {
      TComponent* other = std::exchange(AlsoRemove, nullptr);
      delete other;
    }
  }

 private:
  std::string& FLog;
};

// Many of these may share an owner; they take no notices.
class TQuiet : public TComponent {
 public:
  TQuiet(TComponent* owner, int tag, std::string& log) : TComponent(owner), FLog(log) {
    SetTag(tag);
    IgnoreSiblingRemovals();
  }

 protected:
  void Notification(TComponent*, bool) override { FLog += "quiet one heard; "; }

 private:
  std::string& FLog;
};

std::string Tags(const TComponent& owner) {
  std::string tags;
  for (int i = 0; i < owner.ComponentCount(); ++i) tags += std::to_string(owner.Components(i)->Tag()) + " ";
  return tags;
}

}  // namespace

TEST(Component, ListenersHearEverySiblingThatGoesQuietOnesNone) {
  std::string log;
  TComponent owner(nullptr);
  auto* a = new TListener(&owner, 1, log);
  auto* q1 = new TQuiet(&owner, 2, log);
  auto* b = new TListener(&owner, 3, log);
  auto* q2 = new TQuiet(&owner, 4, log);
  auto* q3 = new TQuiet(&owner, 5, log);
  EXPECT_EQ(Tags(owner), "1 2 3 4 5 ");
  // From the front, the middle and the back: the others keep their order.
  delete q1;
  EXPECT_EQ(log, "1 heard 2; 3 heard 2; ");
  EXPECT_EQ(Tags(owner), "1 3 4 5 ");
  log.clear();
  delete a;
  EXPECT_EQ(log, "3 heard 1; ");
  EXPECT_EQ(Tags(owner), "3 4 5 ");
  log.clear();
  delete q3;
  EXPECT_EQ(log, "3 heard 5; ");
  EXPECT_EQ(Tags(owner), "3 4 ");
  // Moved to another owner: heard of there, and gone from here.
  log.clear();
  TComponent other(nullptr);
  auto* c = new TListener(&other, 6, log);
  other.InsertComponent(q2);
  EXPECT_EQ(log, "3 heard 4; ");
  EXPECT_EQ(Tags(owner), "3 ");
  EXPECT_EQ(Tags(other), "6 4 ");
  log.clear();
  other.RemoveComponent(q2);
  EXPECT_EQ(log, "6 heard 4; ");
  delete q2;
  log.clear();
  delete b;
  EXPECT_EQ(log, "");
  EXPECT_EQ(owner.ComponentCount(), 0);
  (void)c;
}

TEST(Component, ANoticeMayRemoveAnotherSibling) {
  std::string log;
  TComponent owner(nullptr);
  auto* first = new TListener(&owner, 1, log);
  auto* second = new TListener(&owner, 2, log);
  auto* third = new TListener(&owner, 3, log);
  auto* gone = new TQuiet(&owner, 4, log);
  first->AlsoRemoveOn = gone;
  first->AlsoRemove = second;
  delete gone;
  // The second hears nothing of the fourth: it went while the notices ran.
  EXPECT_EQ(log, "1 heard 4; 1 heard 2; 3 heard 2; 3 heard 4; ");
  EXPECT_EQ(Tags(owner), "1 3 ");
  (void)third;
}

}  // namespace component_test
