// A table and its memo file stay a pair: exports killed at random moments
// and between the two renames leave the old table with its own memo file or
// the new one with its own (or a pair our readers refuse), and a table
// written through a link keeps its memo file beside the file it names; read
// by independent readers (dbfread, pxlib) and by our own reader.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export/writers/ExportToBDE.h"
#include "export/writers/ExportToDBF.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/interop.h"
#include "tests/export/dbf_read_back.h"
#include "tests/export/paradox_read_back.h"
#include "tests/export/run_tool.h"
#include "tests/support/build_path.h"
#include "tests/support/exception_message.h"
#include "tests/support/unprivileged.h"

using namespace SME;

namespace killed_export_test {

namespace fs = std::filesystem;

// Two tables of the same shape whose memo files differ in length and
// layout: every key names its own memo text.
std::string MemoOf(const std::string& key) {
  std::string text;
  const int repeat = 1 + static_cast<int>(key.size() * 37 + static_cast<size_t>(key.back()) * 11 + static_cast<size_t>(key[0]) * 5) % 900;
  for (int i = 0; i < repeat; ++i) text += key + " ";
  return text;
}

// Tables 'C' and 'D' lay out their memo files alike: every memo of a row is
// as long as the other table's, so every block lies where the other table's
// does and only the texts differ.
bool SameLayout(char table) { return table == 'C' || table == 'D'; }

std::string NoteOf(const std::string& key) {
  if (!SameLayout(key[0])) return MemoOf(key);
  return MemoOf("X" + key.substr(1)).replace(0, 1, key.substr(0, 1));
}

void Fill(TTestDataSet& ds, char table, int rows) {
  ds.FieldDefs().Add(u"KEY", ftString, 10);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (int r = 0; r < rows; ++r) {
    const std::string key = std::string(1, table) + std::to_string(r);
    ds.Append();
    ds.FieldByName(u"KEY")->SetAsString(Utf8ToString(key));
    ds.FieldByName(u"NOTE")->SetAsString(Utf8ToString(NoteOf(key)));
    ds.Post();
  }
  ds.First();
}

// Returns what the run told of copies that earlier saves of its files left.
template <class Writer>
std::vector<String> Export(TTestDataSet& ds, const fs::path& file, void (*setUp)(Writer&)) {
  Writer writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  setUp(writer);
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  return writer.Statistic.KeptCopies;
}

// Exports tables A and B by turns over one file until killed, killing it at
// random moments, and hands each leftover to check.
template <class Writer>
void KillRounds(const fs::path& file, void (*setUp)(Writer&), const std::function<void()>& check) {
  TTestDataSet a, b;
  Fill(a, 'A', 40);
  Fill(b, 'B', 25);
  Export(a, file, setUp);
  std::srand(static_cast<unsigned>(::getpid()));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        Export(b, file, setUp);
        Export(a, file, setUp);
      }
    }
    ::usleep(static_cast<useconds_t>(2000 + std::rand() % 60000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    check();
  }
}

void DBase4(TRODirezaToDBF& writer) { writer.DBFVersion = dBase4; }
std::string WholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void DBase3(TRODirezaToDBF& writer) { writer.DBFVersion = dBase3; }
void FoxProTable(TRODirezaToDBF& writer) { writer.DBFVersion = FoxPro; }
void Paradox(TRODirezaToBDE& writer) { writer.SetBDETableType(ttParadox); }

// What an independent reader sees of a table: whether each record's memo is
// its own, and how many records there are.
struct Seen {
  bool OwnMemos = true;
  size_t Records = 0;
};

// The state a kill leaves is the old pair or the new one, or, killed between
// the two renames that commit them, the old table beside the new memo file:
// a reader that cannot tell (dbfread, pxlib) reads another table's memos
// there, and our reader must refuse that pair.
void CheckLeftover(const Seen& independent, const std::function<std::vector<std::vector<std::string>>()>& ours) {
  if (!independent.OwnMemos) {
    // Refused, naming the memo file and the block that does not fit it.
    const std::string message = ExceptionMessage([&] { ours(); });
    const bool named = message.find("t.mb: the value at") != std::string::npos ||
                       message.find("t.mb: the BLOB file belongs to another table") != std::string::npos ||
                       message.find("t.dbt: memo block") != std::string::npos ||
                       message.find("t.fpt: memo block") != std::string::npos ||
                       message.find(": the memo file belongs to another table") != std::string::npos;
    EXPECT_TRUE(named) << message.substr(0, 300);
    return;
  }
  EXPECT_TRUE(independent.Records == 40 || independent.Records == 25) << independent.Records;
  const auto rows = ours();
  ASSERT_EQ(rows.size(), independent.Records);
  for (const auto& row : rows) {
    // A DBF text keeps the blanks that fill its field.
    const std::string key = row[0].substr(0, row[0].find(' '));
    EXPECT_TRUE(row[1] == NoteOf(key)) << key << ": another table's memo";
  }
}

TEST(KilledExport, ADbfTableIsReadWithItsOwnMemosOrRefused) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  const fs::path dir = FreshFolder("killed_dbf");
  const fs::path file = dir / "t.dbf";
  for (auto setUp : {&DBase4, &FoxProTable}) {
    KillRounds<TRODirezaToDBF>(file, setUp, [&] {
      const std::string script =
          "import sys\nfrom dbfread import DBF\n"
          "for r in DBF(sys.argv[1], encoding='cp1250', load=True).records: print(r['KEY'] + '|' + r['NOTE'])\n";
      const interop::Result read = interop::Run("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "'");
      Seen seen;
      // dbfread raises where a memo block lies past the end of the file.
      seen.OwnMemos = read.Status == 0;
      std::istringstream lines(read.Output);
      for (std::string line; seen.OwnMemos && std::getline(lines, line); ++seen.Records) {
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        seen.OwnMemos = line.substr(bar + 1) == NoteOf(line.substr(0, bar));
      }
      CheckLeftover(seen, [&] { return ReadDbfBack(file.string()); });
    });
  }
}

TEST(KilledExport, AParadoxTableIsReadWithItsOwnBlobsOrRefused) {
  const fs::path dir = FreshFolder("killed_paradox");
  const fs::path file = dir / "t.db";
  KillRounds<TRODirezaToBDE>(file, &Paradox, [&] {
    Seen seen;
#ifdef READ_PARADOX
    // pxlib reads the table and each memo's length as its record states it,
    // the BLOB file's own header of the value gives its length there.
    const ToolResult px = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + file.string() + "'");
    ASSERT_EQ(px.ExitCode, 0) << px.Output;
    std::istringstream lines(px.Output);
    std::string line;
    std::getline(lines, line);
    for (; std::getline(lines, line); ++seen.Records) {
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      EXPECT_EQ(line.substr(tab + 1), "<" + std::to_string(MemoOf(line.substr(0, tab)).size()) + ">");
    }
    // pxlib cannot read the BLOB file: which table it belongs to is judged
    // by its size (one 4 KB block a memo and one for the header).
    const auto blobBlocks = static_cast<size_t>(fs::file_size(fs::path(file).replace_extension(".mb")) / 4096);
    seen.OwnMemos = blobBlocks == seen.Records + 1;
#else
    seen.Records = ReadParadoxBack(file.string()).Cells.size();
#endif
    CheckLeftover(seen, [&] { return ReadParadoxBack(file.string()).Cells; });
  });
}

// The table writer's set-up for a kind of table, making it or adding to it.
using BdeSetUp = void (*)(TRODirezaToBDE&);
BdeSetUp TableOfKind(const std::string& kind, bool append) {
  static constexpr auto merge = [](TRODirezaToBDE& w) { w.Options |= OptionBit(soMergeData); };
  if (kind == "paradox")
    return append ? +[](TRODirezaToBDE& w) { merge(w), w.SetBDETableType(ttParadox); } : &Paradox;
  if (kind == "foxpro")
    return append ? +[](TRODirezaToBDE& w) { merge(w), w.SetBDETableType(ttFoxPro); }
                  : +[](TRODirezaToBDE& w) { w.SetBDETableType(ttFoxPro); };
  return append ? +[](TRODirezaToBDE& w) { merge(w), w.SetBDETableType(ttDBase); }
                : +[](TRODirezaToBDE& w) { w.SetBDETableType(ttDBase); };
}

// The pair a kill between the two renames can leave, made on purpose: the
// table of the smaller run beside the memo file of the larger, the other way
// round, and two tables whose memo blocks lie alike. Our readers refuse
// each, naming the memo file.
TEST(KilledExport, AMemoFileOfAnotherTableIsRefused) {
  const fs::path dir = FreshFolder("alien_memo");
  struct Kind {
    const char* Table;
    const char* Memo;
    std::function<void(TTestDataSet&, const fs::path&)> Write;
    std::function<void(const fs::path&)> Read;
    void (*Append)(TRODirezaToBDE&);
  };
  const Kind kinds[] = {
      {"t.dbf", ".dbt", [](TTestDataSet& ds, const fs::path& f) { Export<TRODirezaToDBF>(ds, f, &DBase4); },
       [](const fs::path& f) { ReadDbfBack(f.string()); }, TableOfKind("dbase", true)},
      {"t.dbf", ".dbt", [](TTestDataSet& ds, const fs::path& f) { Export<TRODirezaToDBF>(ds, f, &DBase3); },
       [](const fs::path& f) { ReadDbfBack(f.string()); }, TableOfKind("dbase", true)},
      {"t.dbf", ".fpt", [](TTestDataSet& ds, const fs::path& f) { Export<TRODirezaToDBF>(ds, f, &FoxProTable); },
       [](const fs::path& f) { ReadDbfBack(f.string()); }, TableOfKind("foxpro", true)},
      {"t.db", ".mb", [](TTestDataSet& ds, const fs::path& f) { Export<TRODirezaToBDE>(ds, f, &Paradox); },
       [](const fs::path& f) { ReadParadoxBack(f.string()); }, TableOfKind("paradox", true)},
  };
  // The tables that lie in "one" and "other".
  const std::pair<std::pair<char, int>, std::pair<char, int>> pairs[] = {
      {{'B', 25}, {'A', 40}}, {{'A', 40}, {'B', 25}}, {{'C', 40}, {'D', 40}}};
  for (const Kind& kind : kinds) {
    for (const auto& [mine, theirs] : pairs) {
      SCOPED_TRACE(std::string(kind.Memo) + " " + mine.first + " beside the memo file of " + theirs.first);
      TTestDataSet a, b;
      Fill(a, mine.first, mine.second);
      Fill(b, theirs.first, theirs.second);
      const fs::path one = dir / "one" / kind.Table, other = dir / "other" / kind.Table;
      fs::create_directories(one.parent_path());
      fs::create_directories(other.parent_path());
      kind.Write(a, one);
      kind.Write(b, other);
      kind.Read(one);
      fs::copy_file(fs::path(other).replace_extension(kind.Memo), fs::path(one).replace_extension(kind.Memo),
                    fs::copy_options::overwrite_existing);
      const std::string message = ExceptionMessage([&] { kind.Read(one); });
      EXPECT_NE(message.find(std::string("t") + kind.Memo + ": "), std::string::npos) << message;
      // Rows are not added to such a pair: refused with the import's reason,
      // before anything is written into the other table's memo file.
      const std::string table = WholeFile(one), memo = WholeFile(fs::path(one).replace_extension(kind.Memo));
      const std::string appended = ExceptionMessage([&] { Export<TRODirezaToBDE>(a, one, kind.Append); });
      EXPECT_NE(appended.find(std::string("t") + kind.Memo + ": the "), std::string::npos) << appended;
      EXPECT_NE(appended.find("belongs to another table"), std::string::npos) << appended;
      EXPECT_EQ(WholeFile(one), table);
      EXPECT_EQ(WholeFile(fs::path(one).replace_extension(kind.Memo)), memo);
    }
  }
}

// Run by the test below as a process of its own, under strace: exports table
// D over the file the environment names.
TEST(KilledExport, ExportsTableDWhenRunAsTheKilledProcess) {
  const char* target = std::getenv("KILLED_EXPORT_TARGET");
  const char* kind = std::getenv("KILLED_EXPORT_KIND");
  if (target == nullptr || kind == nullptr) GTEST_SKIP() << "the process that the next test kills";
  TTestDataSet d;
  Fill(d, 'D', 40);
  if (std::string(kind) == "paradox") {
    Export<TRODirezaToBDE>(d, target, &Paradox);
    return;
  }
  Export<TRODirezaToDBF>(d, target, std::string(kind) == "foxpro" ? &FoxProTable : &DBase4);
}

// The kill placed between the two renames that commit a table and its memo
// file (strace kills the export at its third rename, after the one that
// names the old memo file's copy and the memo file's own): the old table stays,
// beside the new memo file, whose blocks lie where the old table's did. Our
// readers refuse the pair, naming the memo file.
TEST(KilledExport, AKillBetweenTheRenamesLeavesAPairThatIsRefused) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path dir = FreshFolder("killed_between_renames");
  struct Kind {
    const char* Name;
    const char* Table;
    const char* Memo;
  };
  for (const Kind& kind : {Kind{"dbase4", "t.dbf", ".dbt"}, Kind{"foxpro", "t.dbf", ".fpt"},
                           Kind{"paradox", "t.db", ".mb"}}) {
    SCOPED_TRACE(kind.Name);
    const fs::path table = dir / kind.Table, memo = fs::path(table).replace_extension(kind.Memo);
    fs::remove(table);
    fs::remove(memo);
    TTestDataSet c;
    Fill(c, 'C', 40);
    if (std::string(kind.Name) == "paradox") Export<TRODirezaToBDE>(c, table, &Paradox);
    else Export<TRODirezaToDBF>(c, table, std::string(kind.Name) == "foxpro" ? &FoxProTable : &DBase4);
    const std::string oldTable = WholeFile(table), oldMemo = WholeFile(memo);
    const std::string command = "KILLED_EXPORT_TARGET='" + table.string() + "' KILLED_EXPORT_KIND=" + kind.Name +
                                " strace -f -qq -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=3 '" +
                                self + "' --gtest_filter=KilledExport.ExportsTableDWhenRunAsTheKilledProcess >/dev/null 2>&1";
    const auto readBack = [&] {
      return std::string(kind.Name) == "paradox" ? ReadParadoxBack(table.string()).Cells : ReadDbfBack(table.string());
    };
    for (const bool putBack : {true, false}) {
      std::system(command.c_str());
      ASSERT_EQ(WholeFile(table), oldTable) << "the table was replaced: the kill was not between the renames";
      const std::string newMemo = WholeFile(memo);
      ASSERT_NE(newMemo, oldMemo) << "the memo file was not replaced";
      ASSERT_EQ(newMemo.size(), oldMemo.size()) << "the memo files should lie alike";
      const std::string message = ExceptionMessage(readBack);
      EXPECT_NE(message.find(std::string("t") + kind.Memo + ": the "), std::string::npos) << message;
      EXPECT_NE(message.find("belongs to another table"), std::string::npos) << message;
      // The old memo file stays beside the new one, whole, and the refusal
      // says where.
      const auto copies = TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(memo.string()));
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_FALSE(copies[0].FileMayBeMixed);
      EXPECT_EQ(fs::path(StringToUtf8(copies[0].FileName)).parent_path().parent_path(), dir);
      EXPECT_EQ(WholeFile(StringToUtf8(copies[0].FileName)), oldMemo);
      EXPECT_NE(message.find(StringToUtf8(copies[0].FileName)), std::string::npos) << message;
      if (putBack) {
        // Put back, it is the old table's own again, each memo its row's.
        fs::copy_file(StringToUtf8(copies[0].FileName), memo, fs::copy_options::overwrite_existing);
        const auto rows = readBack();
        ASSERT_EQ(rows.size(), 40u);
        for (const auto& row : rows) EXPECT_EQ(row[1], NoteOf(row[0].substr(0, row[0].find(' '))));
        EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(memo.string())).empty());
        continue;
      }
      // The next save names it too, as the in-place road names its copies;
      // once that save has put its own pair in place, the copy goes.
      TTestDataSet d;
      Fill(d, 'D', 40);
      const std::vector<String> told = std::string(kind.Name) == "paradox"
                                           ? Export<TRODirezaToBDE>(d, table, &Paradox)
                                           : Export<TRODirezaToDBF>(d, table, std::string(kind.Name) == "foxpro"
                                                                                  ? &FoxProTable
                                                                                  : &DBase4);
      EXPECT_EQ(told, std::vector<String>{TSafeFileWriter::KeptCopyNote(Utf8ToString(memo.string()), copies[0])});
      EXPECT_EQ(readBack().size(), 40u);
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(memo.string())).empty());
      EXPECT_FALSE(fs::exists(StringToUtf8(copies[0].FileName)));
    }
  }
}

// Run by the test below as a process of its own, under strace: adds table
// D's rows to the table the environment names.
TEST(KilledExport, AppendsTableDWhenRunAsTheKilledProcess) {
  const char* target = std::getenv("KILLED_APPEND_TARGET");
  const char* kind = std::getenv("KILLED_APPEND_KIND");
  if (target == nullptr || kind == nullptr) GTEST_SKIP() << "the process that the next test kills";
  TTestDataSet d;
  Fill(d, 'D', 40);
  Export<TRODirezaToBDE>(d, target, TableOfKind(kind, true));
}

// Rows added to a table are written to copies of it and its memo file.
// Killed at their first rename, the old pair stays; killed at the second,
// between the two, the old table stays beside the longer memo file, where
// it finds each of its memos as before: both are read, by dbfread too, each
// record with its own memo. Then an append that ends well adds its rows.
TEST(KilledExport, AKillDuringAnAppendLeavesTheOldTableWithItsMemos) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path dir = FreshFolder("killed_append");
  struct Kind {
    const char* Name;
    const char* Table;
    const char* Memo;
  };
  for (const Kind& kind : {Kind{"dbase", "t.dbf", ".dbt"}, Kind{"foxpro", "t.dbf", ".fpt"},
                           Kind{"paradox", "t.db", ".mb"}}) {
    const bool paradox = std::string(kind.Name) == "paradox";
    const fs::path table = dir / kind.Table, memo = fs::path(table).replace_extension(kind.Memo);
    const auto ours = [&] { return paradox ? ReadParadoxBack(table.string()).Cells : ReadDbfBack(table.string()); };
    const auto check = [&](size_t records) {
      const auto rows = ours();
      ASSERT_EQ(rows.size(), records);
      for (const auto& row : rows) {
        const std::string key = row[0].substr(0, row[0].find(' '));
        EXPECT_TRUE(row[1] == NoteOf(key)) << key << ": another record's memo";
      }
      if (paradox || !interop::HavePython("dbfread")) return;
      const std::string script =
          "import sys\nfrom dbfread import DBF\n"
          "for r in DBF(sys.argv[1], encoding='cp1250', load=True).records: print(r['KEY'] + '|' + r['NOTE'])\n";
      const interop::Result read = interop::Run("/usr/bin/python3 -c \"" + script + "\" '" + table.string() + "'");
      ASSERT_EQ(read.Status, 0) << read.Output;
      std::istringstream lines(read.Output);
      size_t seen = 0;
      for (std::string line; std::getline(lines, line); ++seen)
        EXPECT_EQ(line.substr(line.find('|') + 1), NoteOf(line.substr(0, line.find('|'))));
      EXPECT_EQ(seen, records);
    };
    for (const int when : {1, 2}) {
      SCOPED_TRACE(std::string(kind.Name) + " killed at rename " + std::to_string(when));
      fs::remove(table);
      fs::remove(memo);
      TTestDataSet c;
      Fill(c, 'C', 40);
      Export<TRODirezaToBDE>(c, table, TableOfKind(kind.Name, false));
      const std::string oldTable = WholeFile(table), oldMemo = WholeFile(memo);
      const std::string command = "KILLED_APPEND_TARGET='" + table.string() + "' KILLED_APPEND_KIND=" + kind.Name +
                                  " strace -f -qq -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=" +
                                  std::to_string(when) + " '" + self +
                                  "' --gtest_filter=KilledExport.AppendsTableDWhenRunAsTheKilledProcess >/dev/null 2>&1";
      std::system(command.c_str());
      ASSERT_EQ(WholeFile(table), oldTable) << "the table was replaced: the kill was not before its rename";
      if (when == 1) EXPECT_EQ(WholeFile(memo), oldMemo);
      else EXPECT_GT(WholeFile(memo).size(), oldMemo.size()) << "the memo file was not replaced";
      check(40);
    }
    TTestDataSet d;
    Fill(d, 'D', 40);
    Export<TRODirezaToBDE>(d, table, TableOfKind(kind.Name, true));
    check(80);
  }
}

// The calls of the file system a run of `command` makes on the files of
// `dir`, counted by a run that ends well: each as its system call's name
// and its number among that call's invocations, which is what strace's
// "when" counts. The calls that create, replace, remove, sync or give a
// file its owner, mode or times.
std::vector<std::pair<std::string, int>> CallsOnFolder(const std::string& command, const fs::path& dir) {
  const fs::path log = dir.parent_path() / (dir.filename().string() + ".calls");
  static constexpr char kCalls[] =
      "openat,rename,renameat2,link,linkat,unlink,unlinkat,fsync,fdatasync,fchown,fchmod,chmod,utimensat,ioctl,"
      "copy_file_range,ftruncate";
  const std::string traced = "strace -f -qq -y -o '" + log.string() + "' -e trace=" + kCalls + " " + command;
  // Its status is not looked at: the leak checker of a sanitizer build
  // refuses to run under a tracer. What it wrote is checked by the caller.
  std::system(traced.c_str());
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // "PID name(arguments) = result"; a call another thread interrupted is
    // "name(... <unfinished ...>", counted there and not where it resumes.
    const size_t start = line.find_first_not_of(' ', line.find(' ')), paren = line.find('(');
    if (start == std::string::npos || paren == std::string::npos || paren < start ||
        line.find("resumed>") != std::string::npos)
      continue;
    const std::string name = line.substr(start, paren - start);
    const int n = ++seen[name];
    if (line.find(dir.string()) == std::string::npos) continue;
    if (name == "openat" && line.find("O_CREAT") == std::string::npos) continue;
    calls.emplace_back(name, n);
  }
  fs::remove(log);
  return calls;
}

// What is left in a folder, by name.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A table and its memo file replaced by a run killed at each call of the
// file system it makes (strace kills it there), in turn: what is left is
// the old pair, the new one, or the old table beside the new memo file with
// the old memo file kept whole beside them and named. The next export names
// at most that copy, and leaves nothing but its own pair: a copy is never
// left unnamed, and one made for a file of a killed run is never taken for
// a later file's. Over a pair of another user's, the copy is made as well.
// A run that only adds to the table leaves its memo file grown, which the
// old table reads as before: it keeps no copy and nothing is told.
TEST(KilledExport, AKillAtEachCallOfTheFileSystemLeavesAPairOrTheOldMemoFileKept) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  struct Kind {
    const char* Name;
    const char* Table;
    const char* Memo;
    bool Append;
    bool Others;     // the pair belongs to another user
    bool EveryCall;  // else only the renames and removals, where the other kinds differ
  };
  std::vector<Kind> kinds = {{"dbase4", "t.dbf", ".dbt", false, false, true},
                             {"paradox", "t.db", ".mb", false, false, false},
                             {"dbase", "t.dbf", ".dbt", true, false, false}};
  if (::geteuid() == 0) kinds.push_back({"dbase4", "t.dbf", ".dbt", false, true, false});
  for (const Kind& kind : kinds) {
    const std::string name = kind.Name;
    SCOPED_TRACE(name + (kind.Append ? " append" : "") + (kind.Others ? " over another user's pair" : ""));
    const fs::path dir = FreshFolder(std::string("killed_each_call_") + (kind.Append ? "a" : "r") +
                                     (kind.Others ? "o" : "") + name);
    const fs::path table = dir / kind.Table, memo = fs::path(table).replace_extension(kind.Memo);
    const String memoName = Utf8ToString(memo.string());
    const auto write = [&](char which, bool append) {
      TTestDataSet ds;
      Fill(ds, which, 40);
      if (kind.Append) return Export<TRODirezaToBDE>(ds, table, TableOfKind(name, append));
      if (name == "paradox") return Export<TRODirezaToBDE>(ds, table, &Paradox);
      return Export<TRODirezaToDBF>(ds, table, &DBase4);
    };
    const auto rows = [&] {
      return name == "paradox" ? ReadParadoxBack(table.string()).Cells : ReadDbfBack(table.string());
    };
    // Each record's memo its own, and the tables' first letters.
    const auto tables = [&] {
      std::string letters;
      for (const auto& row : rows()) {
        const std::string key = row[0].substr(0, row[0].find(' '));
        EXPECT_TRUE(row[1] == NoteOf(key)) << key << ": another record's memo";
        if (letters.find(key[0]) == std::string::npos) letters += key[0];
      }
      return letters;
    };
    const auto start = [&] {
      fs::remove(table);
      fs::remove(memo);
      EXPECT_TRUE(write('C', false).empty());
      if (kind.Others) {
        for (const fs::path& file : {table, memo}) {
          EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0);
          EXPECT_EQ(::chmod(file.c_str(), 0644), 0);
        }
      }
    };
    const std::string command =
        std::string(kind.Append ? "env KILLED_APPEND_TARGET='" : "env KILLED_EXPORT_TARGET='") + table.string() +
        (kind.Append ? "' KILLED_APPEND_KIND=" : "' KILLED_EXPORT_KIND=") + name + " '" + self +
        "' --gtest_filter=KilledExport." +
        (kind.Append ? "AppendsTableDWhenRunAsTheKilledProcess" : "ExportsTableDWhenRunAsTheKilledProcess") +
        " >/dev/null 2>&1";
    start();
    std::vector<std::pair<std::string, int>> calls = CallsOnFolder(command, dir);
    if (!kind.EveryCall)
      std::erase_if(calls, [](const auto& call) { return call.first != "rename" && call.first != "unlink"; });
    ASSERT_GE(calls.size(), kind.EveryCall ? 8u : 2u) << "the save's calls were not seen";
    EXPECT_EQ(tables(), kind.Append ? "CD" : "D");
    int mixed = 0;
    for (const auto& [call, n] : calls) {
      SCOPED_TRACE("killed at " + call + " " + std::to_string(n));
      start();
      const std::string oldTable = WholeFile(table), oldMemo = WholeFile(memo);
      const std::string killed = "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                 ":signal=KILL:when=" + std::to_string(n) + " " + command;
      std::system(killed.c_str());
      const std::set<std::string> left = Entries(dir);
      const auto copies = TSafeFileWriter::InterruptedSaveCopies(memoName);
      const bool oldTableStays = WholeFile(table) == oldTable, memoReplaced = WholeFile(memo) != oldMemo;
      if (oldTableStays && memoReplaced && !kind.Append) {
        // Between the two renames: the old memo file waits beside them.
        ++mixed;
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_FALSE(copies[0].FileMayBeMixed);
        EXPECT_EQ(WholeFile(StringToUtf8(copies[0].FileName)), oldMemo);
        // In a folder of the user's own that only he may enter, whoever
        // owns the memo file.
        struct stat st;
        ASSERT_EQ(::stat(fs::path(StringToUtf8(copies[0].FileName)).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
      } else {
        // The old pair, the new one (a kill between the table's rename and
        // the copy's removal may leave the copy, named once), or an old
        // table with its grown memo file.
        EXPECT_EQ(tables(), oldTableStays ? "C" : kind.Append ? "CD" : "D");
        if (oldTableStays || kind.Append) {
          EXPECT_TRUE(copies.empty());
        }
      }
      std::vector<String> expected;
      for (const auto& copy : copies) expected.push_back(TSafeFileWriter::KeptCopyNote(memoName, copy));
      EXPECT_EQ(write('E', false), expected);
      EXPECT_EQ(tables(), "E");
      // The copy told stays until the next look, which finds it no longer
      // needed.
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(memoName).empty());
      EXPECT_EQ(Entries(dir), (std::set<std::string>{kind.Table, "t" + std::string(kind.Memo)}))
          << left.size() << " entries were left by the killed run";
    }
    if (!kind.Append) {
      EXPECT_GE(mixed, 1) << "no kill fell between the two renames";
    }
  }
}

// The table file whose in-place write stops the export (as a kill would).
const char* gStopTable = nullptr;
void StopWhileWritingTheTable(TSafeFileWriter::TInPlaceStep step, const std::string& target) {
  if (step == TSafeFileWriter::TInPlaceStep::Overwritten && target.ends_with(gStopTable)) ::_exit(0);
}

// A table and its memo file whose folder the user may not write are written
// over in place. An export stopped while it writes the table (the memo file
// already new) keeps both old files' contents in the temporary folder, the
// memo file's told as whole, the table's as maybe part new, and the two
// copies are the old pair again; the next export that writes the pair whole
// retires both, so nothing tells of them after.
TEST(KilledExport, AStoppedInPlaceExportKeepsTheOldTableAndMemoFile) {
  struct Kind {
    const char* Name;
    const char* Table;
    const char* Memo;
  };
  RunUnprivileged([] {
    for (const Kind& kind : {Kind{"dbase4", "t.dbf", ".dbt"}, Kind{"foxpro", "t.dbf", ".fpt"},
                             Kind{"paradox", "t.db", ".mb"}}) {
      SCOPED_TRACE(kind.Name);
      std::string dirName = "/tmp/inplaceXXXXXX", tmpName = "/tmp/inplacetmpXXXXXX";
      ASSERT_NE(::mkdtemp(dirName.data()), nullptr);
      ASSERT_NE(::mkdtemp(tmpName.data()), nullptr);
      const fs::path dir = dirName, table = dir / kind.Table, memo = fs::path(table).replace_extension(kind.Memo);
      ::setenv("TMPDIR", tmpName.c_str(), 1);
      auto exportTable = [&](char which) {
        TTestDataSet ds;
        Fill(ds, which, 40);
        if (std::string(kind.Name) == "paradox") return Export<TRODirezaToBDE>(ds, table, &Paradox);
        return Export<TRODirezaToDBF>(ds, table, std::string(kind.Name) == "foxpro" ? &FoxProTable : &DBase4);
      };
      exportTable('A');
      const std::string oldTable = WholeFile(table), oldMemo = WholeFile(memo);
      ::chmod(dir.c_str(), 0500);
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        gStopTable = kind.Table;
        TSafeFileWriter::SetInPlaceStepHook(StopWhileWritingTheTable);
        exportTable('B');
        ::_exit(3);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export did not reach the table";
      ASSERT_NE(WholeFile(memo), oldMemo) << "the memo file was not written first";

      const auto memoCopies = TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(memo.string()));
      const auto tableCopies = TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(table.string()));
      ASSERT_EQ(memoCopies.size(), 1u);
      ASSERT_EQ(tableCopies.size(), 1u);
      EXPECT_FALSE(memoCopies[0].FileMayBeMixed);
      EXPECT_TRUE(tableCopies[0].FileMayBeMixed);
      EXPECT_EQ(WholeFile(StringToUtf8(memoCopies[0].FileName)), oldMemo);
      EXPECT_EQ(WholeFile(StringToUtf8(tableCopies[0].FileName)), oldTable);

      // Put back side by side, the copies are the old pair, each memo its
      // row's own.
      const fs::path back = fs::path(tmpName) / "back", backTable = back / kind.Table,
                     backMemo = fs::path(backTable).replace_extension(kind.Memo);
      fs::create_directories(back);
      fs::copy_file(StringToUtf8(tableCopies[0].FileName), backTable);
      fs::copy_file(StringToUtf8(memoCopies[0].FileName), backMemo);
      const auto rows = std::string(kind.Name) == "paradox" ? ReadParadoxBack(backTable.string()).Cells
                                                            : ReadDbfBack(backTable.string());
      ASSERT_EQ(rows.size(), 40u);
      for (const auto& row : rows) {
        const std::string key = row[0].substr(0, row[0].find(' '));
        EXPECT_EQ(key[0], 'A');
        EXPECT_TRUE(row[1] == NoteOf(key)) << key << ": another table's memo";
      }

      // The next export that writes the pair whole retires both: its
      // closing text names neither, and no later one tells of them.
      EXPECT_EQ(exportTable('C'), std::vector<String>{});
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(memo.string())).empty());
      EXPECT_TRUE(TSafeFileWriter::InterruptedSaveCopies(Utf8ToString(table.string())).empty());
      EXPECT_FALSE(fs::exists(StringToUtf8(tableCopies[0].FileName)));
      EXPECT_FALSE(fs::exists(StringToUtf8(memoCopies[0].FileName)));
      ::chmod(dir.c_str(), 0700);
      ::unsetenv("TMPDIR");
      fs::remove_all(dir);
      fs::remove_all(tmpName);
    }
  });
}

// Written through a symbolic link in another folder under another name, a
// table's memo file is written beside the file the link names, where every
// reader of that file looks for it; nothing is left beside the link.
TEST(MemoFilePair, ATableWrittenThroughALinkKeepsItsMemoFileBesideTheFileItNames) {
  const fs::path dir = FreshFolder("memo_through_link");
  struct Kind {
    const char* Name;
    const char* Table;
    const char* Link;
    const char* Memo;
  };
  for (const Kind& kind : {Kind{"dbase4", "t.dbf", "l.dbf", ".dbt"}, Kind{"foxpro", "t.dbf", "l.dbf", ".fpt"},
                           Kind{"paradox", "t.db", "l.db", ".mb"}}) {
    SCOPED_TRACE(kind.Name);
    const std::string name = kind.Name;
    const auto write = [&](TTestDataSet& ds, const fs::path& file) {
      if (name == "paradox") Export<TRODirezaToBDE>(ds, file, &Paradox);
      else Export<TRODirezaToDBF>(ds, file, name == "foxpro" ? &FoxProTable : &DBase4);
    };
    const auto readBack = [&](const fs::path& file) {
      return name == "paradox" ? ReadParadoxBack(file.string()).Cells : ReadDbfBack(file.string());
    };
    const fs::path real = dir / name / "real" / kind.Table, link = dir / name / "links" / kind.Link;
    fs::create_directories(real.parent_path());
    fs::create_directories(link.parent_path());
    TTestDataSet a, b;
    Fill(a, 'A', 40);
    Fill(b, 'B', 25);
    write(a, real);
    fs::create_symlink(fs::path("..") / "real" / kind.Table, link);
    write(b, link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(fs::path(link).replace_extension(kind.Memo)));
    for (const fs::path& file : {real, link}) {
      const auto rows = readBack(file);
      ASSERT_EQ(rows.size(), 25u) << file;
      for (const auto& row : rows) EXPECT_EQ(row[1], NoteOf(row[0].substr(0, row[0].find(' ')))) << file;
    }
    if (name != "paradox" && interop::HavePython("dbfread")) {
      const std::string script =
          "import sys\nfrom dbfread import DBF\n"
          "for r in DBF(sys.argv[1], encoding='cp1250', load=True).records: print(r['KEY'] + '|' + r['NOTE'])\n";
      const interop::Result read = interop::Run("/usr/bin/python3 -c \"" + script + "\" '" + real.string() + "'");
      ASSERT_EQ(read.Status, 0) << read.Output;
      std::istringstream lines(read.Output);
      size_t records = 0;
      for (std::string line; std::getline(lines, line); ++records) {
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(line.substr(bar + 1), NoteOf(line.substr(0, bar)));
      }
      EXPECT_EQ(records, 25u);
    }
  }
}

}  // namespace killed_export_test
