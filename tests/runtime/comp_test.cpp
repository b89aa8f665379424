// Component helpers of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/db/Fields.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/PublishedProperties.h"
#include "runtime/ksComp.h"
#include "table/VirtualTable.h"

namespace {

// Overrides only ClassName, so the helpers get a component whose class name differs from
// TComponent's and can be searched for by class.
class TLabelLike : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TLabelLike"; }
};

TEST(KsComp, QueriesAndNames) {
  TComponent form(nullptr);
  auto* first = new TLabelLike(&form);
  auto* second = new TLabelLike(&form);
  second->SetName(u"Second");
  auto* plain = new TComponent(&form);
  EXPECT_TRUE(TksComp::CanAccess(first));
  EXPECT_FALSE(TksComp::CanAccess(nullptr));
  first->SetLoading(true);
  // A component that is loading is refused by CanAccess, just as a null one is.
  EXPECT_FALSE(TksComp::CanAccess(first));
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(nullptr)), "Nil");
  // An unnamed component gives its class name and a named one gives its name.
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(first)), "TLabelLike");
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(second)), "Second");
  std::vector<TComponent*> list;
  TksComp::CopyOwnedToList(form, list);
  // The owned components are expected in the reverse of their creation order.
  EXPECT_EQ(list, (std::vector<TComponent*>{plain, second, first}));
  TComponent* found = nullptr;
  // The class name matches whatever its case. Both second and first match, and the expected hit is
  // first, the later one in list order.
  EXPECT_TRUE(TksComp::ListFindClassComponent(list, u"tlabellike", found));
  EXPECT_EQ(found, first);
  EXPECT_FALSE(TksComp::ListFindClassComponent(list, u"TButton", found));
  // A leading digit gets the replacement character put in front of it, and each other invalid
  // character is replaced, so "1st name!" becomes "_1st_name_", one character longer.
  EXPECT_EQ(StringToUtf8(TksComp::ValidateName(u"1st name!", u'_')), "_1st_name_");
  // An empty name throws EAbort instead of returning text.
  EXPECT_THROW(TksComp::ValidateName(u"", u'_'), EAbort);
}

TEST(KsComp, FreeObjectsInList) {
  TComponent owner(nullptr);
  auto* owned = new TComponent(&owner);
  auto* free1 = new TComponent(nullptr);
  auto* free2 = new TComponent(nullptr);
  auto* dying = new TComponent(&owner);
  dying->Destroying();  // skipped, left to whoever is destroying it
  std::vector<TComponent*> list{free1, nullptr, owned, dying, free2};
  // With true, nulls are removed and unowned components are freed and removed. The destroying one
  // is removed without being freed, and the owned one stays in the list.
  TksComp::FreeObjectsInList(list, true);
  EXPECT_EQ(list, std::vector<TComponent*>{owned});
  EXPECT_EQ(owner.ComponentCount(), 2);
  list.push_back(nullptr);
  // With false the owned component is freed as well, while the destroying one still counts under
  // its owner.
  TksComp::FreeObjectsInList(list, false);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(owner.ComponentCount(), 1);  // the owned one went, and left its owner
}

TEST(KsComp, FieldNames) {
  TIntegerField field(nullptr);
  field.SetName(u"tblQty");
  String name;
  // With no field name set, nothing is found and CaptionHintName falls back to the component name.
  EXPECT_FALSE(TksComp::FindFieldName(&field, name));
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(&field)), "tblQty");
  field.SetFieldName(u"Qty");
  EXPECT_TRUE(TksComp::FindFieldName(&field, name));
  // Once the field name is set, it is appended in parentheses after the component name.
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(&field)), "tblQty (Qty)");
  TComponent plain(nullptr);
  EXPECT_FALSE(TksComp::FindFieldName(&plain, name));
  EXPECT_FALSE(TksComp::FindFieldName(nullptr, name));
}

// A component that publishes its data objects by name.
class TBoundLike : public TComponent, public IPublishedProperties {
 public:
  using TComponent::TComponent;
  bool ReadPublishedText(StringView, String&) const override { return false; }
  bool WritePublishedText(StringView, const String&) override { return false; }
  // Names match whatever their case. The first matching pair wins and an unknown name gives null.
  TComponent* ReadPublishedObject(StringView name) const override {
    for (const auto& [n, object] : Objects)
      if (SameText(n, name)) return object;
    return nullptr;
  }
  std::vector<std::pair<String, TComponent*>> Objects;
};

// The dataset behind a control: its binding first, then its dataset, then
// its data source's; an object of the wrong class under a name is passed by.
TEST(KsComp, FindDatasetFollowsBindingDatasetAndSource) {
  TComponent owner(nullptr);
  auto* table = new TVirtualTable(&owner);
  auto* other = new TVirtualTable(&owner);
  auto* source = new TDataSource(&owner);
  source->SetDataSet(other);
  TBoundLike control(nullptr);
  // found starts non-null to show that a failed search resets it to nullptr.
  TDataSet* found = table;
  EXPECT_FALSE(TksComp::FindDataset(&control, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(TksComp::FindDataset(&owner, found));
  control.Objects = {{u"Datasource", source}};
  ASSERT_TRUE(TksComp::FindDataset(&control, found));
  EXPECT_EQ(found, other);
  // Neither object has the class its name asks for, a data source under Dataset and a table under
  // Datasource, so nothing is found.
  control.Objects = {{u"Dataset", source}, {u"Datasource", table}};
  EXPECT_FALSE(TksComp::FindDataset(&control, found));
  control.Objects = {{u"Datasource", source}, {u"dataset", table}};
  ASSERT_TRUE(TksComp::FindDataset(&control, found));
  EXPECT_EQ(found, table);
  // A DataBinding that holds a data source resolves to that source's dataset and outranks the
  // dataset name.
  control.Objects.push_back({u"DataBinding", source});
  ASSERT_TRUE(TksComp::FindDataset(&control, found));
  EXPECT_EQ(found, other);
}

}  // namespace
