// One bound on a single value, record or element for the readers of text
// files: a file holding one larger is refused with an error naming it, not
// read into memory many times its size.
#include <gtest/gtest.h>

#include <fstream>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromVCalendar.h"
#include "import/readers/ImportFromWAB.h"
#include "import/readers/ImportFromXML.h"
#include "import/readers/VCalendar.h"
#include "import/readers/WAB.h"
#include "platform/rtl/ByteReader.h"
#include "tests/import/markup_fixture.h"
#include "tests/support/temp_folder.h"

using namespace SMI;

namespace value_bound_test {

namespace {

// Writes head, then a value of one character more than the bound (lines of
// 70 characters, each folded onto the next with CR LF and a blank when
// fold is given), then tail; the import must fail naming the file.
void ExpectRefused(TRADerevuBaseComponent& source, const TempFolder& folder, const std::string& name,
                   const std::string& head, const std::string& tail, bool fold = false,
                   const std::string& reason = "it holds a value, record or element larger than 64 MB, which is not read") {
  SCOPED_TRACE(name);
  {
    std::ofstream out(folder.PathOf(name), std::ios::binary);
    out << head;
    const std::string piece = std::string(70, 'x') + (fold ? "\r\n " : "");
    for (size_t n = 0; n * 70 <= kMaxValueBytes; ++n) out << piece;
    out << tail;
  }
  source.SetSourceFileName(folder.File(name));
  try {
    RunIntoTable(source);
    ADD_FAILURE() << "a value past the bound must not import";
  } catch (const ESMIFileFormatException& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Invalid file version or file format. (" + name + ": " + reason + ")");
  }
  std::filesystem::remove(folder.PathOf(name));
}

}  // namespace

TEST(ValueBound, EachTextReaderRefusesAValuePastTheBoundNamingTheFile) {
  TempFolder folder;
  {
    TRADerevuFromText source;
    source.SetFieldDelimiter(fdComma);
    ExpectRefused(source, folder, "one_field.csv", "a,b\r\n1,", "\r\n2,3\r\n");
  }
  {
    TRADerevuFromHTML source;
    ExpectRefused(source, folder, "cell.html", "<table><tr><td>a</td></tr><tr><td>", "</td></tr></table>");
  }
  {
    TRADerevuFromXML source;
    // The XML reader says where the value starts.
    ExpectRefused(source, folder, "text.xml", "<RECORDS><RECORD><A>", "</A></RECORD></RECORDS>", false,
                  "A value at line 1, column 21 is longer than 67108864 bytes");
  }
  // Folded lines make one value: it is the value that is bounded.
  {
    TRADerevuFromVCalendar source;
    ExpectRefused(source, folder, "folded.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDESCRIPTION:",
                  "x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", true);
  }
  {
    TRADerevuFromWAB source;
    ExpectRefused(source, folder, "folded.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:", "x\r\nEND:VCARD\r\n", true);
  }
}

}  // namespace value_bound_test
