// The package reader's looks: the styles part (number formats, cell
// formats, fonts and the colour palette) and the binary form's font
// record. Fills are passed over: a cell's background is not read.
#include <vector>

#include "import/ImportExceptions.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/MSExcelXParts.h"
#include "import/readers/ZipArchiveReader.h"
#include "platform/rtl/ByteReader.h"

using namespace msexcelx;
using smi::TZipArchive;

namespace {

// An "AARRGGBB" (or "RRGGBB") colour as a TColor, blue in the high byte;
// black for anything else.
Integer ArgbColor(StringView text) {
  if (text.size() > 6) text = text.substr(text.size() - 6);
  Integer rgb = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9' ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
    if (digit < 0 || text.size() != 6) return 0;
    rgb = rgb << 4 | digit;
  }
  return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

}  // namespace

void TMSExcelX::ReadStylesXml(TZipArchive& zip, const std::string& path) {
  TSMXMLEngine engine;
  std::vector<Integer> palette;
  engine.OnTag = [this, &palette](TComponent*, TSMXMLItem* parent, const String& tag, const String&, const String& attributes,
                        bool& accept) {
    const StringView name = LocalName(tag);
    const StringView parentName = ParentName(parent);
    accept = false;
    if (name == u"numFmt" && parentName == u"numFmts") {
      AddFormat(true, DecodedAttribute(attributes, u"formatCode"), IntAttribute(attributes, u"numFmtId", 0), 0, -1,
                -1);
    } else if (name == u"xf" && parentName == u"cellXfs") {
      AddFormat(false, String(), IntAttribute(attributes, u"numFmtId", 0), IntAttribute(attributes, u"fontId", 0),
                -1, -1);
    } else if (name == u"font" && parentName == u"fonts") {
      Fonts.emplace_back();
      accept = true;
    } else if (parentName == u"font" && !Fonts.empty()) {
      ReadFontProperty(Fonts.back(), name, attributes);
    } else if (name == u"rgbColor" && parentName == u"indexedColors") {
      if (palette.size() < 0x10000) palette.push_back(ArgbColor(Attribute(attributes, u"rgb")));
    } else {
      accept = name == u"styleSheet" || name == u"numFmts" || name == u"cellXfs" || name == u"fonts" ||
               name == u"colors" || name == u"indexedColors";
    }
  };
  ParseXmlPart(zip, path, engine);
  // The palette comes after the fonts; a package's palette begins at 0.
  if (!palette.empty()) SetColorPalette(std::move(palette), 0);
  ResolveFontColors();
}

void TMSExcelX::ReadFontProperty(TXLSFont& font, StringView name, StringView attributes) {
  // A flag written <b/> or <b val="1"/>; val="0" or "false" clears it.
  auto flag = [&attributes]() {
    const String value = Attribute(attributes, u"val");
    return value != u"0" && value != u"false";
  };
  if (name == u"name") {
    font.Name = DecodedAttribute(attributes, u"val");
  } else if (name == u"sz") {
    font.Size = IntAttribute(attributes, u"val", font.Size);
  } else if (name == u"b") {
    font.Bold = flag();
  } else if (name == u"i") {
    font.Italic = flag();
  } else if (name == u"strike") {
    font.StrikeOut = flag();
  } else if (name == u"u") {
    font.Underline = Attribute(attributes, u"val") != u"none";
  } else if (name == u"charset") {
    font.Charset = static_cast<Byte>(IntAttribute(attributes, u"val", 0));
  } else if (name == u"color") {
    const String rgb = Attribute(attributes, u"rgb");
    if (!rgb.empty()) {
      font.Color = ArgbColor(rgb);
      font.ColorIndex = -1;
    } else {
      // A theme colour is not resolved: it stays black.
      font.ColorIndex = IntAttribute(attributes, u"indexed", -1);
    }
  }
}

void TMSExcelX::ReadBinaryFont(TByteReader& data) {
  // The height in twentieths of a point, the flags, the weight, the
  // underline kind, the character set, the colour (its kind: 1 an
  // index, 2 red, green and blue), then the name.
  // A record cut short keeps what it holds: a font is no value.
  TXLSFont& font = Fonts.emplace_back();
  if (data.Size() < 25) return;
  font.Size = data.U16() / 20;
  const Word flags = data.U16();
  font.Italic = (flags & 2) != 0;
  font.StrikeOut = (flags & 8) != 0;
  font.Bold = data.U16() > 699;
  data.Skip(2);
  font.Underline = data.U8() != 0;
  data.Skip(1);
  font.Charset = data.U8();
  data.Skip(1);
  const Byte colorKind = data.U8() >> 1;
  const Byte index = data.U8();
  data.Skip(2);
  const Byte red = data.U8(), green = data.U8(), blue = data.U8();
  if (colorKind == 2)
    font.Color = blue << 16 | green << 8 | red;
  else if (colorKind == 1)
    font.ColorIndex = index;
  data.Seek(21);
  try {
    font.Name = ReadWideString(data);
  } catch (const ESMIFileFormatException&) {
    // A name cut short: the font without it.
  }
}
