// FreeTDS's ODBC driver against a fake TDS server: every column type
// family the server sends, in rows with and without a null bitmap, read by
// the query row by row and in blocks, and compared with the bytes sent.
#include <gtest/gtest.h>

#include "platform/sql/MSQuery.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/fake_tds/type_families.h"

namespace freetds_values_test {

using namespace fake_tds;

// Whether the rows go with a null bitmap (NBCROW) or without (ROW), and
// whether there are enough of them, without a long column, for the query
// to read them in blocks.
class FreeTdsValues : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    PointAt(Connection, Listener);
    Connection.Connect();
  }

  FakeTdsListener Listener;
  TMSConnection Connection{nullptr};
};

// Two rows of values and a row of nulls, once or seven times over.
TEST_P(FreeTdsValues, EveryTypeFamilyIsReadAsTheServerSentIt) {
  const auto [nullBitmap, blocks] = GetParam();
  std::vector<TTypeCase> cases = TypeCases();
  if (blocks)
    std::erase_if(cases, [](const TTypeCase& c) { return c.Column.Length == MaxLength; });
  TTdsResult result;
  result.NullBitmap = nullBitmap;
  std::vector<TTdsValue> first, second;
  for (const TTypeCase& c : cases) {
    result.Columns.push_back(c.Column);
    first.push_back(c.First);
    second.push_back(c.Second);
  }
  const int repeats = blocks ? 7 : 1;
  for (int i = 0; i < repeats; ++i)
    result.Rows.insert(result.Rows.end(), {first, second, std::vector<TTdsValue>(cases.size())});
  Listener.On(u"FROM AllTypes", TTdsAnswer{{result}, {}, {}, false});

  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  query.SetSQL(u"SELECT * FROM AllTypes");
  query.Open();
  ASSERT_EQ(query.FieldCount(), static_cast<Integer>(cases.size()));
  ASSERT_EQ(query.RecordCount(), 3 * repeats);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(cases[i].Column.Name));
    const auto column = static_cast<Integer>(i);
    EXPECT_EQ(query.FieldDefs(column).Name, cases[i].Column.Name);
    EXPECT_EQ(query.FieldDefs(column).DataType, cases[i].Type);
    query.First();
    for (int r = 0; r < repeats; ++r) {
      EXPECT_EQ(Shown(query.Value(column)), cases[i].FirstShown);
      query.Next();
      EXPECT_EQ(Shown(query.Value(column)), cases[i].SecondShown);
      query.Next();
      EXPECT_EQ(Shown(query.Value(column)), u"NULL");
      query.Next();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowsAndBlocks, FreeTdsValues, testing::Combine(testing::Bool(), testing::Bool()));

}  // namespace freetds_values_test
