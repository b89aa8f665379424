// Component helpers of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/db/Fields.h"
#include "runtime/ksComp.h"

namespace {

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
  EXPECT_FALSE(TksComp::CanAccess(first));
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(nullptr)), "Nil");
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(first)), "TLabelLike");
  EXPECT_EQ(StringToUtf8(TksComp::NameAndOrClassName(second)), "Second");
  std::vector<TComponent*> list;
  TksComp::CopyOwnedToList(form, list);
  EXPECT_EQ(list, (std::vector<TComponent*>{plain, second, first}));
  TComponent* found = nullptr;
  EXPECT_TRUE(TksComp::ListFindClassComponent(list, u"tlabellike", found));
  EXPECT_EQ(found, first);
  EXPECT_FALSE(TksComp::ListFindClassComponent(list, u"TButton", found));
  EXPECT_EQ(StringToUtf8(TksComp::ValidateName(u"1st name!", u'_')), "_1st_name_");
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
  TksComp::FreeObjectsInList(list, true);
  EXPECT_EQ(list, std::vector<TComponent*>{owned});
  EXPECT_EQ(owner.ComponentCount(), 2);
  list.push_back(nullptr);
  TksComp::FreeObjectsInList(list, false);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(owner.ComponentCount(), 1);  // the owned one went, and left its owner
}

TEST(KsComp, FieldNames) {
  TIntegerField field(nullptr);
  field.SetName(u"tblQty");
  String name;
  EXPECT_FALSE(TksComp::FindFieldName(&field, name));
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(&field)), "tblQty");
  field.SetFieldName(u"Qty");
  EXPECT_TRUE(TksComp::FindFieldName(&field, name));
  EXPECT_EQ(StringToUtf8(TksComp::CaptionHintName(&field)), "tblQty (Qty)");
  TComponent plain(nullptr);
  EXPECT_FALSE(TksComp::FindFieldName(&plain, name));
  EXPECT_FALSE(TksComp::FindFieldName(nullptr, name));
}

}  // namespace
