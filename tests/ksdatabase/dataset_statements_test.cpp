// The dataset's own insert, update, delete and refresh statements and its
// key-change procedure calls, as exact texts and values on the recording
// driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "platform/sql/MSConnection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/build_path.h"

namespace {

class DatasetStatementsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetMSSqlRewrite(nullptr);
    std::ofstream(Folder.PathOf("script"))
        << "ORIGINAL_LOGIN()\t17\n"
           "@@SPID\t55\n"
           "@@IDENTITY\t42\n"
           "=FROM T\tacKey,acName,anValue,adTimeIns,adTimeChg,anUserIns,anUserChg,anQId|k1,One,5,x,x,1,1,7\n"
           "ProductVersion\t15\n"
           "Object_ID('fQZ_GetPksFieldsAndProc')\t1\n"
           "=fQZ_GetPksFieldsAndProc('R''s')\tacFieldName,acProcName|acKey,PHR_PRSN_01|acName,|anValue,PHR_PRSN_01\n"
           "=FROM R\tacKey,acName,anValue,acNote|k1,One,5,n\n"
           "#PHR_PRSN_01\t@RETURN_VALUE,5,4,10,0;@p_ACKEY,1,12,20,0;@p_ACKEY_NEW,1,12,20,0;"
           "@p_ANVALUE,1,4,10,0;@p_ANVALUE_NEW,1,4,10,0\n"
           "#PVN_SETSUBJ_01\t@RETURN_VALUE,5,4,10,0;@p_acsubject,1,4,10,0;@p_acsubject_NEW,1,4,10,0\n";
    Database.ConnectString = u"DRIVER=" + Utf8ToString(BesideTestExecutable(RECORDING_ODBC)) + u";LOG=" + Folder.File("log") +
                             u";SCRIPT=" + Folder.File("script");
    Database.Connect();
  }
  void TearDown() override { DefDatabase = nullptr; }

  // The statements and values sent since the last call.
  std::vector<std::string> Sent() {
    std::vector<std::string> lines;
    std::ifstream log(Folder.PathOf("log"));
    size_t n = 0;
    for (std::string line; std::getline(log, line); ++n)
      if (n >= Seen && (line.rfind("prepare ", 0) == 0 || line.rfind("execute", 0) == 0 ||
                        line.rfind("exec ", 0) == 0))
        lines.push_back(line);
    Seen = n;
    return lines;
  }

  void OpenT(TksDataset& dataset) {
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT * FROM T");
    dataset.ViewUpdate().SetTableForUpdate(u"T");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.Open();
    Sent();
  }

  // R's keys have key-change procedures.
  void OpenR(TksDataset& dataset, TksDatabase& database) {
    dataset.SetDatabase(&database);
    dataset.RITable = u"R's";
    dataset.SetSQL(u"SELECT * FROM R");
    dataset.ViewUpdate().SetTableForUpdate(u"R");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.Open();
    Sent();
  }

  TempFolder Folder;
  TksDatabase Database{nullptr};
  size_t Seen = 0;
};

TEST_F(DatasetStatementsTest, EachPostSendsOnlyWhatTheRowChangedWithTheAuditColumns) {
  TksDataset dataset(nullptr);
  OpenT(dataset);
  // At open every writable field is named, the identity never.
  EXPECT_EQ(dataset.SQLInsert,
            u"insert into \"T\"(\"acKey\",\"acName\",\"anValue\",\"adTimeIns\",\"adTimeChg\",\"anUserIns\","
            u"\"anUserChg\") values(:acKey,:acName,:anValue,GetDate(),GetDate(),17,17)");
  EXPECT_EQ(dataset.SQLRefresh,
            u"select \"acKey\",\"acName\",\"anValue\",\"adTimeIns\",\"adTimeChg\",\"anUserIns\",\"anUserChg\" "
            u"from \"T\" where \"acKey\" = :acKey");

  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"Two");
  dataset.Post();
  EXPECT_EQ(dataset.FieldByName(u"anQId")->AsInteger(), 7);
  EXPECT_EQ(dataset.SQLUpdate,
            u"update \"T\" set \"acName\"=:acName,\"adTimeChg\" = GetDate(),\"anUserChg\" = 17 "
            u"where \"acKey\" = :OLD_acKey");
  // The server's feature test runs once, at the database's first post.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "prepare select convert(tinyint, parsename(cast(serverproperty('ProductVersion') as "
                        "varchar(30)), 4))",
                        "execute ", "prepare select Object_ID('fQZ_GetPksFieldsAndProc')", "execute ",
                        "prepare update \"T\" set \"acName\"=?,\"adTimeChg\" = GetDate(),\"anUserChg\" = 17 where \"acKey\" = ?",
                        "execute Two|k1"}));

  dataset.Edit();  // a post that changed nothing sends nothing
  dataset.Post();
  EXPECT_EQ(dataset.SQLUpdate, u"");
  EXPECT_EQ(Sent(), std::vector<std::string>{});

  dataset.Append();  // only the fields that carry values
  dataset.FieldByName(u"acKey")->SetAsString(u"k2");
  dataset.FieldByName(u"anValue")->SetAsInteger(-3);
  dataset.Post();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"prepare insert into \"T\"(\"acKey\",\"anValue\",\"adTimeIns\",\"adTimeChg\","
                                              "\"anUserIns\",\"anUserChg\") values(?,?,GetDate(),GetDate(),17,17)",
                                              "execute k2|-3", "prepare Select @@IDENTITY", "execute "}));
  EXPECT_EQ(dataset.FieldByName(u"anQId")->AsInteger(), 42);  // the new row's identity

  dataset.First();
  dataset.Delete();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"prepare delete from \"T\" where \"acKey\" = ?", "execute k1"}));
}

TEST_F(DatasetStatementsTest, TheGeneratorsListsFollowItsSettings) {
  TksDataset dataset(nullptr);
  TksDatasetViewUpdate& update = dataset.ViewUpdate();
  update.SetPrimaryFields(u"b;a;B");
  EXPECT_EQ(update.PrimaryFields(), u"a;b");
  EXPECT_FALSE(update.EnabledSQLChange());  // no table yet
  dataset.SetUpdatingTable(u"Fallback");
  EXPECT_EQ(update.TableForUpdate(), u"Fallback");
  update.SetTableForUpdate(u"T");
  EXPECT_TRUE(update.EnabledSQLChange());
  update.SetEnabledSQLChange(false);
  EXPECT_FALSE(update.EnabledSQLChange());

  update.SetIgnoreFields(u"anValue");
  update.AddNotUpdatableField(u"acKey");
  update.AddNotUpdatableField(u"ACKEY");
  for (auto [name, ignored, updatable] : std::vector<std::tuple<const char16_t*, bool, bool>>{
           {u"anQId", true, false}, {u"ANQID", true, false}, {u"anValue", true, false}, {u"acKey", false, false},
           {u"acName", false, true}}) {
    SCOPED_TRACE(StringToUtf8(name));
    EXPECT_EQ(update.IsFieldIgnored(name), ignored);
    EXPECT_EQ(update.IsFieldUpdatable(name), updatable);
  }

  update.SetEnabledSQLChange(true);
  Database.AllowKsChangePKey = cpkFalse;
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT * FROM T");
  update.SetPrimaryFields(u"anUserChg;acKey");
  dataset.Open();
  // A key kept from updates is still inserted; the ignored field never written.
  EXPECT_EQ(dataset.SQLInsert,
            u"insert into \"T\"(\"acKey\",\"acName\",\"adTimeIns\",\"adTimeChg\",\"anUserIns\",\"anUserChg\") "
            u"values(:acKey,:acName,GetDate(),GetDate(),17,17)");
  EXPECT_EQ(dataset.SQLUpdate,
            u"update \"T\" set \"acName\"=:acName,\"adTimeIns\"=:adTimeIns,\"adTimeChg\" = GetDate(),"
            u"\"anUserIns\"=:anUserIns,\"anUserChg\" = 17 where \"acKey\" = :OLD_acKey and \"anUserChg\" = :OLD_anUserChg");
  EXPECT_EQ(dataset.SQLDelete, u"delete from \"T\" where \"acKey\" = :acKey and \"anUserChg\" = :anUserChg");

  // Every writable field is part of each update when the dataset asks so.
  dataset.Options.UpdateAllFields = true;
  Sent();
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"Three");
  dataset.Post();
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "prepare update \"T\" set \"acName\"=?,\"adTimeIns\"=?,\"adTimeChg\" = GetDate(),\"anUserIns\"=?,"
                        "\"anUserChg\" = 17 where \"acKey\" = ? and \"anUserChg\" = ?",
                        "execute Three|x|1|k1|1"}));

  update.Clear();
  EXPECT_FALSE(update.EnabledSQLChange());
  EXPECT_EQ(update.TableForUpdate(), u"Fallback");
}

TEST_F(DatasetStatementsTest, AChangedKeyCallsItsProcedureOnceWithEveryPairAndTheChainedOne) {
  TksDataset dataset(nullptr);
  OpenR(dataset, Database);
  dataset.Edit();
  dataset.FieldByName(u"acKey")->SetAsString(u"k9");
  dataset.FieldByName(u"anValue")->SetAsInteger(6);
  dataset.FieldByName(u"acNote")->SetAsString(u"m");
  EXPECT_TRUE(dataset.AllowRIUpdate());  // no list before the first post
  dataset.Post();
  // Both keys name one procedure: one call with both pairs, after the update
  // that leaves the keys alone, then the chained procedure with the last key.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "prepare select convert(tinyint, parsename(cast(serverproperty('ProductVersion') as "
                        "varchar(30)), 4))",
                        "execute ", "prepare select Object_ID('fQZ_GetPksFieldsAndProc')", "execute ",
                        "prepare select acFieldName, acProcName from fQZ_GetPksFieldsAndProc('R''s')", "execute ",
                        "prepare update \"R\" set \"acNote\"=? where \"acKey\" = ?", "execute m|k1",
                        "exec exec pQZ_SysSetConInfoRC 2, 1", "prepare {? = call PHR_PRSN_01(?, ?, ?, ?)}",
                        "execute <out>|k1|k9|5|6", "prepare {? = call PVN_SETSUBJ_01(?, ?)}", "execute <out>|5|6",
                        "exec exec pQZ_SysSetConInfoRC 2, 0"}));
  ASSERT_NE(dataset.slFieldsChangePKey(), nullptr);
  EXPECT_EQ(dataset.slFieldsChangePKey()->Values(u"ACNAME"), u"NULL");
  EXPECT_EQ(dataset.slFieldsChangePKey()->Values(u"ACKEY"), u"PHR_PRSN_01");

  // A change of a key without a procedure may be updated; one of a key
  // with a procedure marks nothing when only other fields change.
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"Other");
  EXPECT_TRUE(dataset.AllowRIUpdate());
  dataset.Post();
  EXPECT_EQ(Sent(), std::vector<std::string>{});  // a key without procedure is never updated
  EXPECT_EQ(dataset.Tag() & 0x20, 0);
}

// Under cached updates a changed key is applied as a post applies it: the
// update of the other columns by the key the server holds, then the
// procedure with the key from before the first edit and the last one. A
// key changed alone sends the procedure only; a key edited twice goes
// once, from the first to the last.
TEST_F(DatasetStatementsTest, AnAppliedCachedKeyChangeCallsItsProcedure) {
  TksDataset dataset(nullptr);
  dataset.SetCachedUpdates(true);
  OpenR(dataset, Database);
  for (const char16_t* note : {u"m", u""}) {
    SCOPED_TRACE(note[0] != 0 ? "with another column" : "the key alone");
    dataset.Edit();
    dataset.FieldByName(u"acKey")->SetAsString(u"k5");
    if (note[0] != 0) dataset.FieldByName(u"acNote")->SetAsString(note);
    dataset.Post();
    dataset.Edit();
    dataset.FieldByName(u"acKey")->SetAsString(u"k9");
    dataset.Post();
    Sent();  // the feature test and list, made at the first post
    dataset.ApplyUpdates();
    std::vector<std::string> expected;
    if (note[0] != 0) expected = {"prepare update \"R\" set \"acNote\"=? where \"acKey\" = ?", "execute m|k1"};
    for (const char* line : {"exec exec pQZ_SysSetConInfoRC 2, 1", "prepare {? = call PHR_PRSN_01(?, ?, ?, ?)}",
                             "execute <out>|k1|k9|5|5", "prepare {? = call PVN_SETSUBJ_01(?, ?)}", "execute <out>|5|5",
                             "exec exec pQZ_SysSetConInfoRC 2, 0"})
      expected.push_back(line);
    EXPECT_EQ(Sent(), expected);
    EXPECT_FALSE(dataset.UpdatesPending());
    // The script's server still answers k1: the dataset is read anew.
    dataset.CancelUpdates();
    dataset.Close();
    dataset.Open();
  }
}

TEST_F(DatasetStatementsTest, AFailingKeyProcedureStillClosesTheConnectionInfoAndFailsThePost) {
  std::ofstream(Folder.PathOf("script"), std::ios::app) << "!PVN_SETSUBJ_01\tsubject is locked\n";
  TksDatabase database(nullptr);
  database.ConnectString = Database.ConnectString;
  database.Connect();
  TksDataset dataset(nullptr);
  OpenR(dataset, database);
  dataset.Edit();
  dataset.FieldByName(u"acKey")->SetAsString(u"k9");
  EXPECT_THROW(dataset.Post(), Exception);
  // The chained call fails: the closing connection-info call is made all the same.
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 6, sent.end()),
            (std::vector<std::string>{"exec exec pQZ_SysSetConInfoRC 2, 1", "prepare {? = call PHR_PRSN_01(?, ?, ?, ?)}",
                                      "execute <out>|k1|k9|5|5", "prepare {? = call PVN_SETSUBJ_01(?, ?)}",
                                      "execute <out>|5|5", "exec exec pQZ_SysSetConInfoRC 2, 0"}));
  EXPECT_EQ(dataset.State(), dsEdit);

  // Applied from the cache, the refused key change stays pending.
  TksDataset cached(nullptr);
  cached.SetCachedUpdates(true);
  OpenR(cached, database);
  cached.Edit();
  cached.FieldByName(u"acKey")->SetAsString(u"k9");
  cached.Post();
  EXPECT_THROW(cached.ApplyUpdates(), Exception);
  EXPECT_TRUE(cached.UpdatesPending());
  EXPECT_EQ(cached.FieldByName(u"acKey")->AsString(), u"k9");
}

// Without ParamCheck the statement goes to the driver as written, ":x"
// and all; with it, ":x" is a marker bound to the parameter's value.
TEST_F(DatasetStatementsTest, WithoutParamCheckTheTextIsSentAsWritten) {
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"update T set acName = 'a:b' where acKey = :x");
  dataset.ParamByName(u"x").SetValue(Variant(String(u"k1")));
  Sent();
  dataset.Execute();
  dataset.ParamCheck = false;
  EXPECT_EQ(dataset.Params().Count(), 0);
  dataset.Execute();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"prepare update T set acName = 'a:b' where acKey = ?", "execute k1",
                                              "exec update T set acName = 'a:b' where acKey = :x"}));
}

}  // namespace
