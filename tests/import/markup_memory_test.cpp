// The text-like readers (XML, HTML, calendars, address books) read a large
// document as the run takes its rows: each imports a document of long
// values in a child whose address space is capped well below what the
// whole document, held as text or as a tree, takes. A large document cut
// after its rows still fails the run, naming the file, with the rows
// before the cut counted as added.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromXML.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/support/capped_child.h"
#include "tests/support/file_bytes.h"

namespace markup_memory_test {

namespace {

// 40,000 rows of 1,000 characters: some 40 MB of text, which a reader that
// holds the document (its bytes, their text, its records) takes several
// times over; the cap leaves the reader and the table 64 MB.
constexpr int kRows = 40000;
constexpr size_t kWidth = 1000;
constexpr rlim_t kHeadroom = rlim_t{64} << 20;
// The destination keeps the first characters of each value.
constexpr int kFieldWidth = 16;

// "Name N" filled with "x" to kWidth.
std::string Value(int row) {
  std::string value = "Name " + std::to_string(row);
  value.resize(kWidth, 'x');
  return value;
}

// A document: its head, each row's text, its tail.
struct TShape {
  const char* Name;
  std::string Head;
  std::function<std::string(int)> Row;
  std::string Tail;
  std::function<std::unique_ptr<TRADerevuBaseComponent>()> Reader;
};

std::string Make(const TShape& shape, bool cut) {
  std::string text = shape.Head;
  text.reserve(size_t{kRows} * (kWidth + 64));
  for (int r = 0; r < kRows; ++r) text += shape.Row(r);
  // A cut document stops inside a row that follows all the others.
  return cut ? text + shape.Row(kRows).substr(0, 40) : text + shape.Tail;
}

struct TRun {
  bool Executed = false;
  Integer Added = 0;
  String Last;
  String Shown;
};

// Imports the file into a table of one narrow text field.
TRun Import(TRADerevuBaseComponent& source, const std::filesystem::path& path) {
  TRun run;
  TVirtualTable table;
  source.SetOptions(SMI::OptionBit(SMI::soShowMessage));
  source.SetAnimatedStatus(false);
  source.SetDataSet(&table);
  source.SetSourceFileName(Utf8ToString(path.string()));
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) table.AddField(columns[c].FieldName, ftWideString, kFieldWidth);
    table.Open();
  };
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { run.Shown = text; };
  run.Executed = source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  run.Added = source.Statistic().TotalAdded;
  if (table.Active() && table.RecordCount() > 0) {
    table.Last();
    run.Last = table.Fields().Fields(0)->AsString();
  }
  return run;
}

}  // namespace

TEST(MarkupMemory, LargeDocumentsAreReadAsTheirRowsAreTaken) {
  const TShape shapes[] = {
      {"records.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RECORDS>\n",
       [](int r) { return "<RECORD><NAME>" + Value(r) + "</NAME></RECORD>\n"; }, "</RECORDS>\n",
       [] {
         auto xml = std::make_unique<TRADerevuFromXML>();
         xml->XMLTags().RecordsTag = u"RECORDS";
         return xml;
       }},
  };
  const String last = Utf8ToString(Value(kRows - 1).substr(0, kFieldWidth));
  for (const TShape& shape : shapes) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(shape.Name) + (cut ? " cut" : " whole"));
      const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + shape.Name);
      WriteFileBytes(path, Make(shape, cut));
      malloc_trim(0);
      const int status = RunInCappedChild(kHeadroom, [&] {
        mallopt(M_ARENA_MAX, 1);
        const std::unique_ptr<TRADerevuBaseComponent> reader = shape.Reader();
        const TRun run = Import(*reader, path);
        if (run.Added != kRows || run.Last != last) return false;
        if (!cut) return run.Executed;
        return !run.Executed && run.Shown.find(Utf8ToString(path.filename().string()) + u": ") != String::npos &&
               run.Shown.find(u"cut") != String::npos;
      });
      std::filesystem::remove(path);
      EXPECT_EQ(status, 0);
    }
  }
}

}  // namespace markup_memory_test
