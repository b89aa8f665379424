// Every byte of every single-byte code page a table names (the dBase
// language bytes, the Paradox code pages) reads as Python's codecs read it,
// alone and inside a text of all 256 bytes, and its character is written
// back as that byte.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/rtl/Strings.h"
#include "tablefiles/DBFLayout.h"
#include "tests/support/run_program.h"

namespace code_page_bytes_test {

namespace {

// The pages a table may name: every dBase language byte's, and the DOS and
// Windows pages a Paradox header names. The pages of several bytes a
// character (932, 936, 949, 950) have no table of 256 characters.
std::set<int> SingleBytePages() {
  std::set<int> pages = {437, 737, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 874,
                         1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
  for (int b = 0; b < 256; ++b)
    if (const int page = DBFCodePageOfLanguage(static_cast<Byte>(b)); page != 0) pages.insert(page);
  for (const int multiByte : {932, 936, 949, 950}) pages.erase(multiByte);
  return pages;
}

std::string PythonCodec(int page) {
  switch (page) {
    case 37: return "cp037";
    case 10000: return "mac_roman";
    case 10006: return "mac_greek";
    case 10007: return "mac_cyrillic";
    case 10029: return "mac_latin2";
    default: return "cp" + std::to_string(page);
  }
}

// Python's character for each of the pages' 256 bytes, page after page, -1
// where its codec has none; empty when the codecs cannot be run. One
// process for them all.
std::vector<long> PythonBytes(const std::vector<int>& pages) {
  std::vector<std::string> command = {"/usr/bin/python3", "-c",
                                      "import sys\n"
                                      "for codec in sys.argv[1:]:\n"
                                      "    for b in range(256):\n"
                                      "        try: print(ord(bytes([b]).decode(codec)))\n"
                                      "        except UnicodeDecodeError: print(-1)\n"};
  for (const int page : pages) command.push_back(PythonCodec(page));
  const ProgramResult run = RunProgram(command);
  std::vector<long> chars;
  if (!run.Ok()) return chars;
  std::istringstream lines(run.Output);
  for (long c; lines >> c;) chars.push_back(c);
  return chars;
}

std::vector<long> PythonBytes(int page) { return PythonBytes(std::vector<int>{page}); }

}  // namespace

TEST(CodePageBytes, EveryByteReadsAsPythonReadsIt) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  for (const int page : SingleBytePages()) {
    SCOPED_TRACE("code page " + std::to_string(page));
    const std::vector<long> python = PythonBytes(page);
    ASSERT_EQ(python.size(), 256u) << "python3 could not read " << PythonCodec(page);
    const String whole = CodePageToString(allBytes, page);
    ASSERT_EQ(whole.size(), 256u);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const String alone = CodePageToString(std::string_view(&byte, 1), page);
      ASSERT_EQ(alone.size(), 1u) << "byte " << b;
      EXPECT_EQ(alone[0], whole[static_cast<size_t>(b)]) << "byte " << b << " alone and in a text";
      if (python[static_cast<size_t>(b)] >= 0) {
        EXPECT_EQ(static_cast<long>(alone[0]), python[static_cast<size_t>(b)]) << "byte " << b;
        // Written back, the character is its byte again.
        EXPECT_EQ(StringToCodePage(alone, page), std::string(1, byte)) << "byte " << b << " written back";
      } else {
        // A byte the page leaves undefined is no letter of it: the
        // replacement character, or what the Windows converter gives it
        // (the control code of its own value, a private-use character in
        // 874).
        const char16_t c = alone[0];
        EXPECT_TRUE(c == u'\uFFFD' || c == b || (c >= 0xE000 && c <= 0xF8FF)) << "byte " << b << " gives " << int(c);
      }
    }
    // A text of every character the page defines, the control codes among
    // letters, is written as the bytes it was read from.
    std::string defined;
    for (int b = 0; b < 256; ++b)
      if (python[static_cast<size_t>(b)] >= 0) defined += static_cast<char>(b);
    EXPECT_EQ(StringToCodePage(CodePageToString(defined, page), page), defined);
  }
}

// The pages read by ICU's own tables, which are no DOS pages: the EBCDIC
// pages byte for byte, and the single bytes (0 to 7F) of the pages of
// several bytes a character, read as Python reads them and written back
// as the same bytes. None of them reads its bytes below 80 as ASCII alone.
TEST(CodePageBytes, EbcdicAndEastAsianPagesReadAsPythonReadsThem) {
  const struct {
    int Page;
    int Bytes;  // how many from 0
  } pages[] = {{37, 256}, {500, 256}, {932, 128}, {936, 128}, {949, 128}, {950, 128}};
  std::vector<int> numbers;
  for (const auto& [page, count] : pages) numbers.push_back(page);
  const std::vector<long> all = PythonBytes(numbers);
  ASSERT_EQ(all.size(), 256u * numbers.size()) << "python3 could not read the codecs";
  for (size_t p = 0; p < numbers.size(); ++p) {
    const auto& [page, count] = pages[p];
    SCOPED_TRACE("code page " + std::to_string(page));
    const std::vector<long> python(all.begin() + static_cast<std::ptrdiff_t>(256 * p),
                                   all.begin() + static_cast<std::ptrdiff_t>(256 * (p + 1)));
    std::string text;
    for (int b = 0; b < count; ++b) {
      if (python[static_cast<size_t>(b)] < 0) continue;
      const char byte = static_cast<char>(b);
      text += byte;
      const String alone = CodePageToString(std::string_view(&byte, 1), page);
      ASSERT_EQ(alone.size(), 1u) << "byte " << b;
      EXPECT_EQ(static_cast<long>(alone[0]), python[static_cast<size_t>(b)]) << "byte " << b;
      EXPECT_EQ(StringToCodePage(alone, page), std::string(1, byte)) << "byte " << b << " written back";
    }
    // The same bytes in one text, as a field of a table holds them.
    const String whole = CodePageToString(text, page);
    ASSERT_EQ(whole.size(), text.size());
    EXPECT_EQ(StringToCodePage(whole, page), text);
  }
}

}  // namespace code_page_bytes_test
