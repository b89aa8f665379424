// The Skype log reader on logs built from the record layout: fields by
// their codes, records found by their marker, lengths that lie.
#include <gtest/gtest.h>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromSkype.h"
#include "import/readers/Skype.h"
#include "platform/rtl/Streams.h"
#include "tests/import/markup_fixture.h"

using namespace SMI;

namespace skype_reader_test {

namespace {

// A record: the marker, the data's size, two words, then the data.
std::string Record(const std::string& data, unsigned declared = ~0u) {
  // Passing a declared size other than the default writes a header whose size word can disagree
  // with the data, which is how the tests below build logs whose lengths lie.
  const unsigned size = declared == ~0u ? static_cast<unsigned>(data.size()) : declared;
  std::string out = "l33l";
  // The header is the four-byte marker plus three 32-bit little-endian words, 16 bytes in all, so
  // a record's total length is 16 plus its data.
  for (unsigned v : {size, 7u, 0u})
    for (int b = 0; b < 4; ++b) out += static_cast<char>(v >> (8 * b) & 0xFF);
  return out + data;
}

// Copies the bytes into a memory stream, rewinds it so the reader starts at the first byte, then
// turns each row into "Name=value" strings for the cells that are present.
std::vector<std::vector<String>> Load(const std::string& bytes, TSMISkype& reader) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  reader.LoadFromStream(stream);
  std::vector<std::vector<String>> rows;
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  for (Integer r = 0; r < cells.Count(); ++r) {
    std::vector<String> row;
    // Only the 34 named columns are looked at, and absent cells are skipped, so a record with no
    // listed code gives an empty row rather than no row.
    for (Integer c = 0; c < 34; ++c)
      if (const TSMICell* cell = cells.GetCell(c, r))
        row.push_back(String(arrSkypeNames[c].Name) + u"=" + cell->Value.AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

using TRows = std::vector<std::vector<String>>;

TEST(SkypeReader, FieldsByTheirCodes) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    TRows Expected;
  };
  // Cases whose data holds a zero byte pass an explicit length, because building a std::string
  // from a bare literal would stop at the first zero.
  const TCase cases[] = {
      {"code 48 is the city", Record(std::string("\x03\x30Paris\x00", 8)), {{u"City=Paris"}}},
      {"an unnamed code's bytes are passed over; a two-byte code",
       Record("\x03\x03\xC0\x02\x78\x03\xC8\x03\x41"), {{u"Members=A"}}},
      {"a later field of the same name stands; bytes before the first field are passed over",
       Record(std::string("zz\x03\x10one\x01junk\x03\x10two", 17)), {{u"User=two"}}},
      {"two records and bytes before the first marker",
       "garbage" + Record("\x03\x30" "A") + "between" + Record("\x03\x40mail@x"), {{u"City=A"}, {u"Email=mail@x"}}},
      {"a record without listed codes keeps its row", Record("\x03\x7F" "x") + Record("\x03\x30" "B"),
       {{}, {u"City=B"}}},
      {"an empty value is an empty text", Record(std::string("\x03\x30\x00", 3)), {{u"City="}}},
      {"UTF-8 text of the message (code 508)", Record("\x03\xFC\x03\xC5\xBD" "elezniki"),
       {{u"Message=\u017Delezniki"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh reader for each case, so no rows from an earlier log are carried into the next one.
    TSMISkype reader;
    EXPECT_EQ(Load(c.Bytes, reader), c.Expected);
  }
}

TEST(SkypeReader, LogsCutInsideARecordAreErrors) {
  // Whether the cut falls in a record's header or in its data, the records
  // before it are not the whole log.
  const std::string whole = Record("\x03\x30" "A") + Record("\x03\x30" "Kranj");
  // The second record is 16 header bytes plus 7 data bytes, 23 in all. Dropping 1 byte leaves 6 of
  // its 7 data bytes, and dropping 7 leaves a whole header with no data. Dropping 8 cuts one byte
  // off the header, and dropping 19 leaves only its 4-byte marker.
  const struct {
    size_t Length;
    const char* Reason;
  } cuts[] = {{whole.size() - 1, "(file: the file is cut: its last record holds 6 of its 7 bytes)"},
              {whole.size() - 7, "(file: the file is cut: its last record holds 0 of its 7 bytes)"},
              {whole.size() - 8, "(file: the file is cut inside the header of its last record)"},
              {whole.size() - 19, "(file: the file is cut inside the header of its last record)"}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.Length);
    TSMISkype reader;
    try {
      Load(whole.substr(0, cut.Length), reader);
      ADD_FAILURE() << "a cut log must not read as whole";
    } catch (const ESMIFileFormatException& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), "Invalid file version or file format. " + std::string(cut.Reason));
    }
  }
  // A huge declared size is the same cut, and none of it is allocated.
  TSMISkype reader;
  EXPECT_THROW(Load(Record("\x03\x30" "Kranj", 1u << 30), reader), ESMIFileFormatException);
  // The same reader that just failed reads the whole log afterwards and gives only that log's two
  // rows.
  EXPECT_EQ(Load(whole, reader), (TRows{{u"City=A"}, {u"City=Kranj"}}));
}

TEST(SkypeReader, LongRecordsAreReadOnlyAsFarAsTheBuffer) {
  TSMISkype reader;
  // Only the first 32,768 bytes of a record's data are read; the rest of it
  // is passed over, so a marker inside it starts no record.
  std::string big = "\x03\x30" + std::string(TSMISkype::kRecordBuffer, 'x') + Record("\x03\x30" "inner");
  // Both the text field and the record inside it fall within the first record's declared size, so
  // the embedded marker is never scanned as a record of its own.
  const TRows rows = Load(Record(big) + Record("\x03\x40" "next"), reader);
  ASSERT_EQ(rows.size(), 2u);
  // The buffer holds the 2-byte field head and then kRecordBuffer - 2 of the x's, and "City=" adds
  // 5 characters.
  EXPECT_EQ(rows[0][0].size(), 5 + TSMISkype::kRecordBuffer - 2);
  EXPECT_EQ(rows[1], std::vector<String>{u"Email=next"});
}

TEST(SkypeReader, LoadRangeAndColumns) {
  TSMISkype reader;
  // With the last row set to 0, only the first of the two records becomes a row.
  reader.LoadRange().LastRow = 0;
  EXPECT_EQ(Load(Record("\x03\x30" "A") + Record("\x03\x30" "B"), reader), (TRows{{u"City=A"}}));
  EXPECT_EQ(reader.FindColumn(u"MESSAGE"), 19);
  EXPECT_EQ(reader.FindColumn(u"nothing"), -1);
  TColumnList list;
  reader.FillColumnList(list, u"");
  ASSERT_EQ(list.size(), 34u);
  EXPECT_EQ(list[26].Name, u"Direction");
}

TEST(SkypeReader, ImportGivesTheFixedColumns) {
  const auto file = std::filesystem::temp_directory_path() / ("skype_" + std::to_string(getpid()) + ".dbb");
  // One record carries two fields, the city at column 3 and the message at column 19 of the fixed
  // 34.
  WriteFileBytes(file, Record("\x03\x30" "Bled\x03\xFC\x03hello"));
  TRADerevuFromSkype source;
  source.SetSourceFileName(Utf8ToString(file.string()));
  const TImportResult got = RunIntoTable(source);
  ASSERT_EQ(got.Columns.size(), 34u);
  EXPECT_EQ(got.Columns[10], u"OfficePhone");
  ASSERT_EQ(got.Rows.size(), 1u);
  EXPECT_EQ(got.Rows[0][3], u"Bled");
  EXPECT_EQ(got.Rows[0][19], u"hello");
  // The error of a cut log names it.
  WriteFileBytes(file, Record("\x03\x30" "Bled", 9));
  TRADerevuFromSkype cut;
  cut.SetSourceFileName(Utf8ToString(file.string()));
  try {
    RunIntoTable(cut);
    ADD_FAILURE() << "a cut log must not import as a success";
  } catch (const ESMIFileFormatException& e) {
    EXPECT_NE(e.Message().find(Utf8ToString(file.filename().string()) + u": the file is cut"), String::npos);
  }
  std::filesystem::remove(file);
}

TEST(SkypeReader, WizardPreviewReadsTheLogByFieldName) {
  const auto file = std::filesystem::temp_directory_path() / ("skype_preview_" + std::to_string(getpid()) + ".dbb");
  WriteFileBytes(file, Record("\x03\x30" "A") + Record("\x03\x30" "B") + Record("\x03\x30" "C"));
  TColumnList columns;
  std::vector<String> sheets, cities;
  // The callback runs once for each previewed row. With these arguments it is reached for two of
  // the three records, and values[3] is the city column.
  LoadSpreadSheetPreview(teSkype, nullptr, Utf8ToString(file.string()), u"", 0, 1, 2, 2147483647, columns, false,
                         sheets,
                         [&](void*, Integer count, Integer, bool, std::vector<TPreviewValue>& values) {
                           EXPECT_EQ(count, 34);
                           cities.push_back(values[3].Value.AsString());
                         },
                         nullptr);
  EXPECT_EQ(columns.size(), 34u);
  EXPECT_EQ(cities, (std::vector<String>{u"A", u"B"}));
  std::filesystem::remove(file);
}

}  // namespace

}  // namespace skype_reader_test
