// Base64 of the utility facade: vectors, every byte value against Python's
// base64, and malformed text refused whole.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksConvert.h"
#include "tests/support/run_program.h"

namespace {

std::string U8(StringView s) { return StringToUtf8(s); }

TEST(KsConvert, Base64Vectors) {
  const std::pair<const char16_t*, const char*> vectors[] = {
      {u"", ""},         {u"f", "Zg=="},         {u"fo", "Zm8="},         {u"foo", "Zm9v"},
      {u"foob", "Zm9vYg=="}, {u"fooba", "Zm9vYmE="}, {u"foobar", "Zm9vYmFy"}, {u"abc", "YWJj"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(U8(TksConvert::Encode(StringView(plain))), coded);
    if (*plain) {
      EXPECT_EQ(TksConvert::Decode(Utf8ToString(coded)), String(plain)) << coded;
    }
  }
  EXPECT_THROW(TksConvert::Encode(StringView(u"\u0100")), EConvertError);
}

TEST(KsConvert, Base64OfEveryByteMatchesPython) {
  std::vector<Byte> all(256);
  for (int k = 0; k < 256; ++k) all[static_cast<size_t>(k)] = static_cast<Byte>(k);
  const String coded = TksConvert::Encode(std::span<const Byte>(all));
  const RawByteString back = TksConvert::DecodeBytes(coded);
  ASSERT_EQ(back.size(), 256u);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(static_cast<Byte>(back[static_cast<size_t>(k)]), k);
  const ProgramResult python = RunProgram(
      {"/usr/bin/python3", "-c", "import base64,sys; sys.stdout.write(base64.b64encode(bytes(range(256))).decode())"});
  ASSERT_TRUE(python.Ok()) << python.Output;
  EXPECT_EQ(U8(coded), python.Output);
  // Every length of prefix, so each padding case meets every byte.
  for (size_t n = 0; n <= 256; n += 1) {
    const std::span<const Byte> part(all.data(), n);
    EXPECT_EQ(TksConvert::DecodeBytes(TksConvert::Encode(part)), RawByteString(all.begin(), all.begin() + n));
  }
}

TEST(KsConvert, MalformedBase64GivesNothing) {
  for (const char16_t* bad : {u"YWJ", u"YWJjZ", u"Y===", u"=WJj", u"YW=j", u"YW Jj", u"YWJj\n", u"YWJ-", u"Zg==Zg=="}) {
    EXPECT_TRUE(TksConvert::Decode(bad).empty()) << U8(bad);
  }
}

TEST(KsConvert, BooleansAndNumbers) {
  EXPECT_EQ(U8(TksConvert::ToStr(true)), "T");
  EXPECT_EQ(U8(TksConvert::ToStrNum(false)), "0");
  EXPECT_TRUE(TksConvert::ToBool(u"true"));
  EXPECT_TRUE(TksConvert::ToBool(u"1"));
  EXPECT_FALSE(TksConvert::ToBool(u"yes"));
  EXPECT_EQ(TksConvert::ToNum(u"x1", -1), -1);
  EXPECT_EQ(TksConvert::ToNum(u"12", -1), 12);
}

}  // namespace
