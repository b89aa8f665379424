// Component helpers of the utility facade.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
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

}  // namespace
