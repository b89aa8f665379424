// What a host may ask of every dataset beyond the edit cycle: a failed post,
// edit or delete retried or aborted by its error event, block reading, the
// sparse-arrays switch, the change notice after open, copying the settings
// to another dataset; and one stored form of a negative short integer.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/db/DataSource.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"
#include "tests/table/mem_dataset_fixture.h"

namespace dataset_switches_test {

// Fails the next Failures internal posts, edits or deletes with a database
// error, as a locked row or a broken connection would.
class FailingDataSet : public ListDataSet {
 public:
  // Two fields: an integer ID and a 10-character NAME.
  FailingDataSet() : ListDataSet({{u"ID", dtInt32}, {u"NAME", dtString, 10}}) {}
  int Failures = 0;
  int Attempts = 0;

 protected:
  // The comma runs Attempt first; when it throws, the base operation never runs.
  void InternalPost() override { Attempt(), ListDataSet::InternalPost(); }
  void InternalEdit() override { Attempt(), ListDataSet::InternalEdit(); }
  void InternalDelete() override { Attempt(), ListDataSet::InternalDelete(); }

 private:
  // Every try is counted, failing or not, so a test can tell how often a retry went back in.
  void Attempt() {
    ++Attempts;
    if (Failures > 0) {
      --Failures;
      // DatabaseError throws; the caught exception's class is expected to be EDatabaseError.
      DatabaseError(u"Record is locked");
    }
  }
};

enum class Operation { Post, Edit, Delete };

class DataSetSwitches : public testing::Test {
 protected:
  void SetUp() override {
    // Three rows with IDs 1 to 3 are appended and the cursor goes back to the first row.
    ds.Open();
    for (Integer id : {1, 2, 3}) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(id);
      ds.Post();
    }
    ds.First();
    // Attempts is reset so that the posts made while filling the rows do not count.
    ds.Attempts = 0;
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    ds.AfterScroll = [this](TDataSet*) { log.push_back("AfterScroll"); };
    // The log is cleared after setup, so each test sees only its own events.
    log.clear();
  }

  FixedFormats formats;
  Log log;
  FailingDataSet ds;
  TDataSource source;
  RecordingLink link{log};
};

TEST_F(DataSetSwitches, ErrorEventsRetryAbortOrPassOnTheFailure) {
  struct Case {
    Operation Op;
    TDataAction Answer;
    bool WithEvent;
    int Failures;
    const char* Outcome;  // the exception's class, or "" for success
    int Attempts;
  };
  // Attempts counts tries: daRetry with two failures gives three tries, while abort, fail and a
  // missing event stop after the first.
  const Case cases[] = {
      {Operation::Post, daRetry, true, 2, "", 3},
      {Operation::Post, daAbort, true, 1, "EAbort", 1},
      {Operation::Post, daFail, true, 1, "EDatabaseError", 1},
      {Operation::Post, daRetry, false, 1, "EDatabaseError", 1},
      {Operation::Edit, daRetry, true, 1, "", 2},
      {Operation::Edit, daAbort, true, 1, "EAbort", 1},
      {Operation::Delete, daRetry, true, 2, "", 3},
      {Operation::Delete, daFail, true, 1, "EDatabaseError", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.Op) << " answer " << c.Answer);
    // All three events are cleared, because each case installs only the one it tests.
    ds.OnPostError = ds.OnEditError = ds.OnDeleteError = nullptr;
    int asked = 0;
    auto answer = [&](TDataSet* sender, EDatabaseError& error, TDataAction& action) {
      EXPECT_EQ(sender, &ds);
      EXPECT_EQ(action, daFail);
      EXPECT_NE(error.Message().find(u"Record is locked"), String::npos);
      ++asked;
      action = c.Answer;
    };
    ds.First();
    // A post needs a pending edit, so the row is put in edit state first.
    if (c.Op == Operation::Post) {
      ds.Edit();
      ds.FieldByName(u"NAME")->SetAsString(u"new");
    }
    // The count is read before the operation, so a delete can be checked against it.
    const Integer count = ds.RecordCount();
    if (c.WithEvent) {
      (c.Op == Operation::Post ? ds.OnPostError : c.Op == Operation::Edit ? ds.OnEditError : ds.OnDeleteError) = answer;
    }
    ds.Failures = c.Failures;
    ds.Attempts = 0;
    std::string outcome;
    try {
      switch (c.Op) {
        case Operation::Post: ds.Post(); break;
        case Operation::Edit: ds.Edit(); break;
        case Operation::Delete: ds.Delete(); break;
      }
    } catch (const Exception& e) {
      outcome = e.ClassName();
    }
    EXPECT_EQ(outcome, c.Outcome);
    EXPECT_EQ(ds.Attempts, c.Attempts);
    // The event is asked once for each failed try, so a run that ends in success asks one time
    // fewer than it tries: three tries, two questions.
    EXPECT_EQ(asked, c.WithEvent ? c.Attempts - (outcome.empty() ? 1 : 0) : 0);
    switch (c.Op) {
      // A failed post leaves the record in edit state, and a failed edit leaves the dataset
      // browsing.
      case Operation::Post: EXPECT_EQ(ds.State(), outcome.empty() ? dsBrowse : dsEdit); break;
      case Operation::Edit: EXPECT_EQ(ds.State(), outcome.empty() ? dsEdit : dsBrowse); break;
      case Operation::Delete: EXPECT_EQ(ds.RecordCount(), outcome.empty() ? count - 1 : count); break;
    }
    // Cancel drops any pending edit, so the next case starts from browse state.
    ds.Cancel();
  }
}

TEST_F(DataSetSwitches, BlockReadingMovesWithoutTellingTheControls) {
  // The cursor starts on row 2, so Next reaches ID 3 and Prior returns to 2.
  ds.Next();
  log.clear();
  ds.SetBlockReadSize(10);
  EXPECT_EQ(ds.State(), dsBlockRead);
  // Entering block read may log events of its own; clearing here leaves only the moves' events.
  log.clear();
  ds.Next();
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 3);
  ds.Prior();
  EXPECT_EQ(ds.FieldByName(u"ID")->AsInteger(), 2);
  // While block reading, moves fire neither AfterScroll nor the link's scroll notice.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e == "AfterScroll" || e.starts_with("link:Scrolled"); }),
            0);
  ds.SetBlockReadSize(0);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.BlockReadSize(), 0);
  // Leaving block read sends one DataSetChanged, so the controls catch up once.
  EXPECT_NE(std::find(log.begin(), log.end(), "link:DataSetChanged"), log.end());
  ds.SetBlockReadSize(5);
  ds.Close();
  // Closing resets the block read size, so reopening starts in plain browse state.
  EXPECT_EQ(ds.BlockReadSize(), 0);
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetSwitches, SparseArraysReachTheRecordSetAndCloseTheDataSet) {
  // Setting the value the switch already has does nothing, so the dataset stays open.
  ds.SetSparseArrays(false);  // no change: stays open
  EXPECT_TRUE(ds.Active());
  // A real change closes the dataset and passes the setting on to the record data.
  ds.SetSparseArrays(true);
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.SparseArrays());
  EXPECT_TRUE(ds.Data()->FSparseArrays);
  ds.CreateIRecordSet();  // a record set bound later gets it too
  EXPECT_TRUE(ds.Data()->FSparseArrays);
}

TEST_F(DataSetSwitches, TheChangeNoticeAfterOpenFollowsItsSwitch) {
  for (bool send : {true, false}) {
    // A global switch decides whether opening sends an extra DataSetChanged after AfterOpen: two
    // when set, one when not.
    SendDataSetChangeEventAfterOpen = send;
    ds.Close();
    log.clear();
    ds.AfterOpen = [this](TDataSet*) { log.push_back("AfterOpen"); };
    ds.Open();
    const auto afterOpen = std::find(log.begin(), log.end(), "AfterOpen");
    ASSERT_NE(afterOpen, log.end());
    EXPECT_EQ(std::count(afterOpen, log.end(), "link:DataSetChanged"), send ? 2 : 1);
  }
  // The global is restored so that other tests see its default.
  SendDataSetChangeEventAfterOpen = true;
}

TEST_F(DataSetSwitches, AssignToCopiesTheSettingsToAnotherMemDataSet) {
  ListDataSet master({{u"ID", dtInt32}});
  TDataSource masterSource;
  masterSource.SetDataSet(&master);
  // The settings are changed while the dataset is closed.
  ds.Close();
  ds.SetCachedUpdates(true);
  ds.SetLocalConstraints(false);
  ds.SetLocalUpdate(true);
  ds.SetMasterSource(&masterSource);
  ds.SetMasterFields(u"ID");
  ds.SetDetailFields(u"ID");
  ds.SetDetailDelay(250);
  ListDataSet copy({{u"ID", dtInt32}});
  ds.AssignTo(&copy);
  EXPECT_TRUE(copy.CachedUpdates());
  EXPECT_FALSE(copy.LocalConstraints());
  EXPECT_TRUE(copy.LocalUpdate());
  EXPECT_EQ(copy.MasterSource(), &masterSource);
  EXPECT_EQ(copy.MasterFields(), u"ID");
  EXPECT_EQ(copy.DetailFields(), u"ID");
  EXPECT_EQ(copy.DetailDelay(), 250u);
  // A target that is not a memory dataset is refused with the message naming both classes.
  EXPECT_EQ(ExceptionMessage([&] { ds.AssignTo(&masterSource); }), "Cannot assign a TMemDataSet to a TDataSource");
  // Both master links are cleared before masterSource goes out of scope; ds, a fixture member,
  // would otherwise keep a pointer to it.
  copy.SetMasterSource(nullptr);
  ds.SetMasterSource(nullptr);
}

// A negative short integer written through its field and one read from a
// file are stored alike, so saving what was loaded gives the same bytes.
TEST(ShortintValues, TheFieldAndTheFileStoreOneForm) {
  TVirtualTable typed;
  typed.AddField(u"S", ftShortint);
  typed.Open();
  for (Integer v : {-128, -1, 0, 127}) {
    typed.Append();
    typed.FieldByName(u"S")->SetAsInteger(v);
    typed.Post();
  }
  TMemoryStream first;
  typed.SaveToStream(first);
  const std::vector<Byte>& bytes = first.Bytes();
  // The search passes only if -128 is stored sign-extended, not as its single byte.
  const Byte minus128[] = {2, 0, 0, 0, 0x80, 0xFF};  // length 2, then the value sign-extended
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(minus128), std::end(minus128)), bytes.end());

  TVirtualTable loaded;
  // Rewinding is needed, because saving left the position at the end.
  first.SetPosition(0);
  loaded.LoadFromStream(first);
  loaded.Open();
  loaded.First();
  EXPECT_EQ(loaded.FieldByName(u"S")->AsInteger(), -128);
  TMemoryStream second;
  loaded.SaveToStream(second);
  // Saving what was loaded gives the same bytes as the first save, so field and file store one
  // form.
  EXPECT_EQ(second.Bytes(), first.Bytes());
}

}  // namespace dataset_switches_test
