// The text-like readers (XML, HTML, calendars, address books) read a large
// document as the run takes its rows: each imports a document of long
// values in a child whose address space is capped well below what the
// whole document, held as text or as a tree, takes. A large document cut
// after its rows still fails the run, naming the file, with the rows
// before the cut counted as added.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "import/ImportProgress.h"
#include "import/ImportExceptions.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromVCalendar.h"
#include "import/readers/ImportFromXML.h"
#include "import/readers/MarkupText.h"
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
  // How a cut document fails.
  enum TCut { ctNotTold, ctAfterRows, ctBeforeRows } Cut = ctAfterRows;
};

// The document's head and rows, built once for its whole and its cut file.
std::string Body(const TShape& shape) {
  std::string text = shape.Head;
  text.reserve(size_t{kRows} * (kWidth + 64));
  for (int r = 0; r < kRows; ++r) text += shape.Row(r);
  return text;
}

void WriteDocument(const std::filesystem::path& path, const std::string& body, const TShape& shape, bool cut) {
  std::ofstream out(path, std::ios::binary);
  out << body;
  // A cut document stops inside a row that follows all the others.
  out << (cut ? shape.Row(kRows).substr(0, 40) : shape.Tail);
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
      {"table.html", "<html><body><table>\n<tr><th>NAME</th></tr>\n",
       [](int r) { return "<tr><td>" + Value(r) + "</td></tr>\n"; }, "</table></body></html>\n",
       [] {
         auto html = std::make_unique<TRADerevuFromHTML>();
         html->SetRowFirst(2);
         html->SetRowFieldNames(1);
         return html;
       },
       TShape::ctNotTold},  // HTML is read as far as it goes
      {"events.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n",
       [](int r) { return "BEGIN:VEVENT\r\nSUMMARY:" + Value(r) + "\r\nEND:VEVENT\r\n"; }, "END:VCALENDAR\r\n",
       [] { return std::make_unique<TRADerevuFromVCalendar>(); }, TShape::ctBeforeRows},
  };
  const String last = Utf8ToString(Value(kRows - 1).substr(0, kFieldWidth));
  for (const TShape& shape : shapes) {
    const std::string body = Body(shape);
    for (const bool cut : {false, true}) {
      if (cut && shape.Cut == TShape::ctNotTold) continue;
      SCOPED_TRACE(std::string(shape.Name) + (cut ? " cut" : " whole"));
      const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + shape.Name);
      WriteDocument(path, body, shape, cut);
      malloc_trim(0);
      const int status = RunInCappedChild(kHeadroom, [&] {
        mallopt(M_ARENA_MAX, 1);
        const std::unique_ptr<TRADerevuBaseComponent> reader = shape.Reader();
        const String named = Utf8ToString(path.filename().string()) + u": ";
        TRun run;
        try {
          run = Import(*reader, path);
        } catch (const ESMIFileFormatException& e) {
          return cut && shape.Cut == TShape::ctBeforeRows && e.Message().find(named) != String::npos &&
                 e.Message().find(u"cut") != String::npos;
        }
        if (run.Added != kRows || run.Last != last) return false;
        if (!cut) return run.Executed;
        return shape.Cut == TShape::ctAfterRows && !run.Executed && run.Shown.find(named) != String::npos &&
               run.Shown.find(u"cut") != String::npos;
      });
      std::filesystem::remove(path);
      EXPECT_EQ(status, 0);
    }
  }
}

// A comment never closed runs to the end of the page: it is passed over as
// it is read, never held, in a table's cells or after the table.
TEST(MarkupMemory, ACommentNeverClosedIsPassedOverAsItIsRead) {
  const std::string comment = "<!-- never closed " + std::string(size_t{36} << 20, '-');
  const std::string head = "<html><body><table>\n<tr><th>NAME</th></tr>\n<tr><td>one</td></tr>\n";
  const std::pair<const char*, std::string> pages[] = {
      {"after the table", head + "<tr><td>two</td></tr>\n</table>\n" + comment},
      {"in a cell", head + "<tr><td>two" + comment}};
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "comment.html");
    WriteFileBytes(path, page);
    malloc_trim(0);
    const int status = RunInCappedChild(kHeadroom, [&] {
      mallopt(M_ARENA_MAX, 1);
      TRADerevuFromHTML html;
      html.SetRowFirst(2);
      html.SetRowFieldNames(1);
      const TRun run = Import(html, path);
      return run.Added == 2 && run.Last == u"two";
    });
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0);
  }
}

// A page or calendar read piece by piece decodes as the whole text decodes:
// characters the pieces' edges cut (UTF-8 sequences, UTF-16 units) come
// whole, and the choice between UTF-8 and 8-bit text is made on the whole
// text, also when the first character beyond ASCII stands far behind the
// first piece.
TEST(MarkupMemory, TextReadInPiecesDecodesAsTheWhole) {
  const std::string ascii(200000, 'a');
  std::string utf8;
  while (utf8.size() < 300000) utf8 += "ab\xC5\xBD\xE2\x82\xAC\xF0\x9F\x98\x80";  // Ž, €, an emoji
  const std::string utf16le = std::string("\xFF\xFE") + std::string(130001, 'x');
  const std::string utf16be = std::string("\xFE\xFF") + std::string(130000, '\0') + "\x01";
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool LookForCharset;
  };
  const TCase cases[] = {
      {"UTF-8 without a mark", utf8, false},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, false},
      {"UTF-8 whose first character beyond ASCII is far behind", ascii + "\xC5\xBD" + ascii, false},
      {"8-bit text broken only far behind", utf8 + "\xC5" + ascii, false},
      {"8-bit text cut in a sequence at its end", ascii + "\xE2\x82", false},
      {"a declared code page", "<meta charset=windows-1250>" + ascii + "\x8A\x9E" + ascii, true},
      {"a declared code page not looked for", "<meta charset=windows-1250>" + ascii + "\x8A\x9E", false},
      {"UTF-16 little-endian, an odd last byte", utf16le, false},
      {"UTF-16 big-endian", utf16be, false},
      {"empty", "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.Write(c.Bytes.data(), static_cast<Int64>(c.Bytes.size()));
    stream.SetPosition(0);
    TSourceTextReader reader(stream, c.LookForCharset);
    String text;
    int pieces = 0;
    while (reader.ReadPiece(text)) ++pieces;
    EXPECT_TRUE(text == DecodeSourceText(c.Bytes, c.LookForCharset));
    // Each long text came in several pieces.
    EXPECT_GE(static_cast<size_t>(pieces), c.Bytes.size() / 65536);
  }
}

}  // namespace markup_memory_test
