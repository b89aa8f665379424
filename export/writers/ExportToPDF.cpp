#include "export/writers/ExportToPDF.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "export/writers/ByteOutput.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;
using namespace std::string_view_literals;

namespace {

std::string Num(Int64 value) { return std::to_string(value); }

// Appends the number and a blank (the separator of content operands).
void AppendNum(std::string& out, Int64 value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
  out += ' ';
}
std::string Ref(Integer object) { return std::to_string(object) + " 0 R"; }

// A letter of a script written right to left (Hebrew, Arabic, Syriac,
// Thaana, N'Ko, Samaritan, Mandaic, their presentation forms and the
// historic ones beyond the first plane).
bool IsRightToLeft(char32_t c) {
  return (c >= 0x0590 && c < 0x0900) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00) ||
         (c >= 0x10800 && c < 0x11000) || (c >= 0x1E800 && c < 0x1F000);
}

// A system colour (0xFF0000nn) as the colour it stands for on paper.
TColor PlainColor(TColor color) {
  if ((color & 0xFF000000u) == 0) return color;
  switch (color & 0xFF) {
    case 5: return clWhite;      // window
    case 0x16: return 0xE3E3E3;  // 3D light
    default: return clBlack;     // window text and the rest
  }
}

}  // namespace

TRODirezaToPDF::TRODirezaToPDF(TComponent* owner) : TRODirezaToCellBufferedFile(owner) { SetTableType(tePDF); }

TRODirezaToPDF::~TRODirezaToPDF() = default;

void TRODirezaToPDF::Assign(const TComponent* source) {
  TRODirezaToCellBufferedFile::Assign(source);
  if (const auto* from = dynamic_cast<const TRODirezaToPDF*>(source)) {
    ViewerPreferences = from->ViewerPreferences;
    PageLayout = from->PageLayout;
    CompressionMethod = from->CompressionMethod;
    FontDecode = from->FontDecode;
    ImageDecode = from->ImageDecode;
  }
}

// ---------------------------------------------------------------------------
// Output

void TRODirezaToPDF::WriteString(const String& text) {
  AnsiBytes(text, IsByteCharacterSet(), FLine);
  WriteLine8(FLine);
}

void TRODirezaToPDF::WriteLine8(const std::string& bytes) {
  if (IsMemStream) {
    // A page's own lines go to the first band's content.
    std::string& content = FBandContent.empty() ? MemStream : FBandContent.front();
    content += bytes;
    content += "\r\n";
    return;
  }
  WriteRaw(bytes);
  WriteRaw("\r\n");
}

void TRODirezaToPDF::WriteRaw(const std::string& bytes) {
  WriteBytes(bytes.data(), bytes.size());
  FilePos += static_cast<Int64>(bytes.size());
}

void TRODirezaToPDF::AddRef(Integer ref) { CrossRef.emplace_back(ref, FilePos); }

const std::string& TRODirezaToPDF::PDFColor(TColor color, bool stroking) {
  // A report uses a handful of colours, each once per cell: made once.
  const UInt64 key = static_cast<UInt64>(color) << 1 | (stroking ? 1u : 0u);
  auto found = FColors.find(key);
  if (found != FColors.end()) return found->second;
  color = PlainColor(color);
  char text[48];
  std::snprintf(text, sizeof text, "%.3f %.3f %.3f %s\r\n", (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                ((color >> 16) & 0xFF) / 255.0, stroking ? "RG" : "rg");
  return FColors.emplace(key, text).first->second;
}

std::string TRODirezaToPDF::EscapeText(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

void TRODirezaToPDF::AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"sv; break;
      case '(': out += "\\("sv; break;
      case ')': out += "\\)"sv; break;
      case '\r': out += "\\r"sv; break;
      case '\n': out += "\\n"sv; break;
      default: out += c; break;
    }
  }
}

const char* TRODirezaToPDF::FilterName(TPDFFilterDecode decode) {
  switch (decode) {
    case fdASCIIHex: return "ASCIIHexDecode";
    case fdASCII85: return "ASCII85Decode";
    case fdFlate: return "FlateDecode";
    default: return nullptr;
  }
}

std::string TRODirezaToPDF::EncodeString(const std::string& data, TPDFFilterDecode decode,
                                         TPDFCompressionMethod method) {
  switch (decode) {
    case fdASCIIHex: {
      static const char kHex[] = "0123456789ABCDEF";
      std::string out;
      out.reserve(data.size() * 2);
      for (unsigned char c : data) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      return out;
    }
    case fdASCII85: {
      std::string out;
      for (size_t at = 0; at < data.size(); at += 4) {
        const size_t n = std::min<size_t>(4, data.size() - at);
        uint32_t group = 0;
        for (size_t i = 0; i < 4; ++i)
          group = group << 8 | (i < n ? static_cast<unsigned char>(data[at + i]) : 0u);
        if (group == 0 && n == 4) {
          out += 'z';
          continue;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i, group /= 85) digits[i] = static_cast<char>('!' + group % 85);
        // A last group of n bytes is written as n + 1 digits.
        out.append(digits, n == 4 ? 5 : n + 1);
      }
      return out + "~>";
    }
    case fdFlate: {
      const int level = method == cmFastest ? 0 : method == cmNormal ? 1 : Z_DEFAULT_COMPRESSION;
      uLongf size = compressBound(static_cast<uLong>(data.size()));
      std::string out(size, '\0');
      if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                    static_cast<uLong>(data.size()), level) != Z_OK)
        throw EWriteError(u"The PDF stream could not be compressed.");
      out.resize(size);
      return out;
    }
    default:
      return data;
  }
}

// ---------------------------------------------------------------------------
// Document

void TRODirezaToPDF::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  MemStream.clear();
  CrossRef.clear();
  tblFont.Clear();
  FWidestGlyphs.clear();
  FLastFontIndex = -1;
  lstPages.clear();
  intTotalPages = 0;
  FLastUsedRefIndex = 4;  // objects 1 to 3 are the catalog, the information and the page tree
  MaxKids = 10;
  FilePos = 0;
  intLastMergeCol = -1;
  IsMemStream = false;
  FPageOpen = false;
  WriteLine8("%PDF-1.2");
  AddRef(1);
  WriteLine8("1 0 obj");
  WriteLine8("<< /Type /Catalog ");
  static const char* const kLayouts[] = {nullptr, "SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight",
                                         "TwoPageLeft", "TwoPageRight"};
  if (PageLayout != eplDefault && PageLayout <= eplTwoPageRight)
    WriteLine8(std::string("/PageLayout /") + kLayouts[PageLayout]);
  if (ViewerPreferences != 0) {
    WriteLine8("/ViewerPreferences <<");
    static const char* const kPreferences[] = {"/HideToolbar true", "/HideMenubar true", "/HideWindowUI true",
                                               "/FitWindow true", "/CenterWindow true"};
    for (int i = 0; i < 5; ++i)
      if (ViewerPreferences & (1u << i)) WriteLine8(kPreferences[i]);
    WriteLine8(">>");
  }
  WriteLine8("/Pages 3 0 R >> ");
  WriteLine8("endobj");
}

void TRODirezaToPDF::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellBufferedFile::WriteDimensions(rowCount, colCount);
  arrColWidths.assign(static_cast<size_t>(std::max(colCount, 1)), 0);
  FBands.assign(1, 0);
  FColumnBand.clear();
  FColumnLeft.clear();
  // Without a printer to ask, the default orientation is portrait.
  const bool landscape = PageSetup.Orientation == emLandscape;
  PageWidth = landscape ? A4PageHeight : A4PageWidth;
  PageHeight = landscape ? A4PageWidth : A4PageHeight;
  FOneSheetWidth = PageWidth;
}

void TRODirezaToPDF::WriteColWidth(Integer column, Integer width) {
  TRODirezaToCellBufferedFile::WriteColWidth(column, width);
  const Integer slots = static_cast<Integer>(arrColWidths.size());
  if (column < 0 || column >= slots) return;
  arrColWidths[static_cast<size_t>(column)] = width * 8;
  if (column != slots - 2) return;
  // The widths become left edges; the last slot the right end of the table.
  Integer position = PageMargin;
  for (Integer& slot : arrColWidths) {
    const Integer w = slot;
    slot = position;
    position += w;
  }
  const Integer needed = position + PageMargin;
  // A table too wide for an upright sheet but not for a sideways one turns
  // the page, unless the page setup asks for upright pages.
  if (PageSetup.Orientation == emDefault && PageWidth == A4PageWidth && needed > A4PageWidth &&
      needed <= A4PageHeight) {
    PageWidth = FOneSheetWidth = A4PageHeight;
    PageHeight = A4PageWidth;
  }
  // Columns that do not fit the page beside the ones before them continue
  // on a further page, as a printed table does; the text keeps its size. A
  // column wider than the page by itself has a page of its own.
  FBands.assign(1, 0);
  const Integer room = PageWidth - 2 * PageMargin;
  Integer bandStart = arrColWidths[0];
  for (Integer c = 1; c + 1 < slots; ++c) {
    if (arrColWidths[static_cast<size_t>(c) + 1] - bandStart <= room) continue;
    FBands.push_back(c);
    bandStart = arrColWidths[static_cast<size_t>(c)];
  }
  PlaceColumns();
}

Integer TRODirezaToPDF::BandOf(Integer column) const {
  return column >= 0 && column < static_cast<Integer>(FColumnBand.size()) ? FColumnBand[static_cast<size_t>(column)] : 0;
}

Integer TRODirezaToPDF::LeftOnPage(Integer column) const {
  return column >= 0 && column < static_cast<Integer>(FColumnLeft.size()) ? FColumnLeft[static_cast<size_t>(column)]
                                                                         : PageMargin;
}

void TRODirezaToPDF::PlaceColumns() {
  // Each column's band and its left edge on that band's page.
  const size_t slots = arrColWidths.size();
  FColumnBand.assign(slots, 0);
  FColumnLeft.assign(slots, PageMargin);
  size_t band = 0;
  for (size_t c = 0; c < slots; ++c) {
    while (band + 1 < FBands.size() && static_cast<Integer>(c) >= FBands[band + 1]) ++band;
    // The last slot is the table's right end: a column past the last one.
    const size_t b = c + 1 < slots ? band : 0;
    FColumnBand[c] = static_cast<Integer>(b);
    FColumnLeft[c] = c + 1 < slots ? arrColWidths[c] - arrColWidths[static_cast<size_t>(FBands[b])] + PageMargin
                                   : arrColWidths[c];
  }
}

void TRODirezaToPDF::WriteHeader() {
  WritePageBegin();
  TRODirezaToCellBufferedFile::WriteHeader();
}

void TRODirezaToPDF::WritePageBegin() {
  intCurYPos = PageMargin + BaseLineDepth;
  // The pages' buffers keep their room from page to page.
  FBandContent.resize(std::max<size_t>(FBands.size(), 1));
  for (std::string& content : FBandContent) content.clear();
  MemStream.clear();
  IsMemStream = true;
  FPageOpen = true;
  FPageHasRows = false;
  FPageHasData = false;
}

void TRODirezaToPDF::WritePageEnd() {
  IsMemStream = false;
  FPageOpen = false;
  // One page for each band of columns, the first band's first.
  for (std::string& content : FBandContent) {
    if (intTotalPages % MaxKids == 0) lstPages.push_back({GetNextRefIndex(), std::string(), 0});
    ++intTotalPages;
    const Integer page = GetNextRefIndex();
    TPageNode& node = lstPages.back();
    node.Kids += Ref(page) + " ";
    ++node.Count;
    AddRef(page);
    WriteLine8(Num(page) + " 0 obj");
    WriteLine8("<< /Type /Page ");
    WriteLine8("/Parent " + Ref(node.Ref) + " ");
    StreamRefIndex = GetNextRefIndex();
    LengthRefIndex = GetNextRefIndex();
    ProcRefIndex = GetNextRefIndex();
    ResRefIndex = GetNextRefIndex();
    WriteLine8("/MediaBox [0 0 " + Num(PageWidth) + " " + Num(PageHeight) + "] ");
    WriteLine8("/Resources " + Ref(ResRefIndex));
    WriteLine8("/Contents " + Ref(StreamRefIndex) + " >> ");
    WriteLine8("endobj");
    AddRef(ResRefIndex);
    WriteLine8(Num(ResRefIndex) + " 0 obj");
    // The page names every font known so far.
    std::string resources = "<<";
    if (tblFont.Count() > 0) {
      resources += "/Font << ";
      for (Integer i = 0; i < tblFont.Count(); ++i)
        resources += "/F" + Num(i) + " " + StringToUtf8(tblFont[i].RefIndex) + " 0 R ";
      resources += ">>";
    }
    if (!tblImage.empty()) {
      resources += "/XObject << ";
      for (size_t k = 0; k < tblImage.size(); ++k)
        resources += "/Im" + Num(static_cast<Int64>(k + 1)) + " " + Ref(tblImage[k].Ref) + " ";
      resources += ">>";
    }
    WriteLine8(resources);
    WriteLine8("/ProcSet " + Ref(ProcRefIndex));
    WriteLine8(">>");
    WriteLine8("endobj");
    AddRef(StreamRefIndex);
    WriteLine8(Num(StreamRefIndex) + " 0 obj");
    WriteLine8("<< /Length " + Ref(LengthRefIndex) + " >> ");
    WriteLine8("stream");
    const Int64 length = static_cast<Int64>(content.size());
    WriteRaw(content);
    // The end of line before "endstream" is not part of the content.
    WriteLine8("");
    WriteLine8("endstream");
    WriteLine8("endobj");
    AddRef(LengthRefIndex);
    WriteLine8(Num(LengthRefIndex) + " 0 obj");
    WriteLine8(Num(length));
    WriteLine8("endobj");
    AddRef(ProcRefIndex);
    WriteLine8(Num(ProcRefIndex) + " 0 obj");
    WriteLine8(tblImage.empty() ? "[ /PDF /Text ] " : "[ /PDF /Text /ImageC ] ");
    WriteLine8("endobj");
  }
  for (std::string& content : FBandContent) content.clear();
}

void TRODirezaToPDF::WriteFonts() {
  for (Integer i = 0; i < tblFont.Count(); ++i) {
    const TPDFFont& font = tblFont[i];
    if (font.Composite) {
      WriteCompositeFont(i, font);
      continue;
    }
    const bool standard = TPDFFonts::IsStandard(font);
    const bool trueType = !standard && font.IsTrueType;
    const Integer object = static_cast<Integer>(StrToIntDef(font.RefIndex, 0));
    // Only the glyphs the document draws are embedded; a font so cut down
    // carries a tag before its names.
    const bool embedded = trueType && font.IsEmbeddable && font.CharSet != 0;
    bool subset = false;
    const std::string program = embedded ? TPDFFonts::FontProgram(font, &subset) : std::string();
    const auto name = [&](const String& plain) {
      return StringToUtf8(subset ? TPDFFonts::SubsetName(font, plain) : plain);
    };
    AddRef(object);
    WriteLine8(Num(object) + " 0 obj");
    WriteLine8("<< /Type /Font ");
    WriteLine8("/Name /F" + Num(i) + " ");
    WriteLine8("/BaseFont /" + name(font.BaseFont) + " ");
    const std::string encodingName = StringToUtf8(TPDFFonts::EncodingName(font));
    Integer encoding = 0, descriptor = 0;
    if (standard) {
      WriteLine8("/Encoding /" + encodingName + " ");
    } else {
      encoding = GetNextRefIndex();
      WriteLine8("/Encoding " + Ref(encoding));
    }
    if (!trueType) {
      WriteLine8("/Subtype /Type1 >>");
    } else {
      WriteLine8("/Subtype /TrueType ");
      WriteLine8("/FirstChar " + Num(font.FirstChar) + " /LastChar " + Num(font.LastChar) + " ");
      // The widths of the font's own glyphs, so a viewer spaces the text
      // as the embedded or substituted font draws it.
      std::string widths = "/Widths [";
      for (size_t k = 0; k < font.Widths.size(); ++k) widths += (k % 16 == 0 ? "\r\n" : " ") + Num(font.Widths[k]);
      WriteLine8(widths + "]");
      descriptor = GetNextRefIndex();
      WriteLine8("/FontDescriptor " + Ref(descriptor) + " >>");
    }
    if (!standard) {
      WriteLine8("endobj");
      AddRef(encoding);
      WriteLine8(Num(encoding) + " 0 obj");
      WriteLine8("<</Type /Encoding ");
      WriteLine8("/BaseEncoding /" + encodingName + " ");
      const std::string differences = TPDFFonts::Differences(font.CharSet);
      if (!differences.empty()) WriteLine8(differences);
      WriteLine8(">>");
    }
    WriteLine8("endobj");
    if (!trueType) continue;
    Integer fontFile = 0;
    AddRef(descriptor);
    WriteLine8(Num(descriptor) + " 0 obj");
    WriteLine8("<< /Type /FontDescriptor ");
    WriteLine8("/FontName /" + name(font.FontName));
    WriteLine8("/FontBBox [ 0 0 0 0 ] ");
    WriteLine8("/Flags " + Num(font.Flags));
    const double stem = font.Weight / 65.0;
    WriteLine8("/StemV " + Num(std::lround(stem * stem) + 50));
    WriteLine8("/ItalicAngle 0");
    WriteLine8("/CapHeight " + Num(font.CapHeight));
    WriteLine8("/Ascent 1000");
    WriteLine8("/Descent -250");
    WriteLine8("/MaxWidth 1000");
    if (embedded) {
      fontFile = GetNextRefIndex();
      WriteLine8("/FontFile2 " + Ref(fontFile));
    }
    WriteLine8(">>");
    WriteLine8("endobj");
    if (fontFile == 0) continue;
    // A font whose file cannot be read gets an empty program.
    WriteStreamObject(fontFile, program, FontDecode, " /Length1 " + Num(static_cast<Int64>(program.size())));
  }
}

void TRODirezaToPDF::WriteStreamObject(Integer object, const std::string& data, TPDFFilterDecode decode,
                                       const std::string& entries) {
  const std::string encoded = EncodeString(data, decode, CompressionMethod);
  AddRef(object);
  WriteLine8(Num(object) + " 0 obj");
  const char* filter = FilterName(decode);
  WriteLine8(std::string("<< ") + (filter != nullptr ? std::string("/Filter /") + filter + " " : std::string()));
  WriteLine8("/Length " + Num(static_cast<Int64>(encoded.size())) + entries);
  WriteLine8(">>");
  WriteLine8("stream");
  WriteRaw(encoded);
  WriteLine8("");
  WriteLine8("endstream");
  WriteLine8("endobj");
}

namespace {

// A character as UTF-16 big-endian hexadecimal digits.
void AppendUtf16Hex(std::string& out, char32_t c) {
  char digits[12];
  if (c > 0xFFFF) {
    const char32_t v = c - 0x10000;
    std::snprintf(digits, sizeof digits, "%04X%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(c));
  }
  out += digits;
}

// What a glyph drawn for `c` stands for, as UTF-16 big-endian hexadecimal
// digits: the letters of a ligature ("\uFB01" stands for "fi", so a search
// or a copy finds the word), else the character itself.
void AppendMeaningHex(std::string& out, char32_t c) {
  char name[128];
  UErrorCode error = U_ZERO_ERROR;
  u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &error);
  if (U_SUCCESS(error) && std::strstr(name, "LIGATURE") != nullptr) {
    const icu::Normalizer2* letters = icu::Normalizer2::getNFKDInstance(error);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(error) && letters->getDecomposition(static_cast<UChar32>(c), decomposed)) {
      for (int32_t k = 0; k < decomposed.length(); ++k) AppendUtf16Hex(out, decomposed.charAt(k));
      return;
    }
  }
  AppendUtf16Hex(out, c);
}

// The map a reader takes a text's characters back from: code k stands for
// the character its glyph was drawn for.
std::string ToUnicodeMap(const std::vector<TPDFGlyph>& glyphs) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // At most 100 entries to a block.
  for (size_t at = 0; at < glyphs.size(); at += 100) {
    const size_t n = std::min<size_t>(100, glyphs.size() - at);
    map += std::to_string(n) + " beginbfchar\n";
    for (size_t k = at; k < at + n; ++k) {
      char code[16];
      std::snprintf(code, sizeof code, "<%04X> <", static_cast<unsigned>(k + 1));
      map += code;
      AppendMeaningHex(map, glyphs[k].Char);
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

void TRODirezaToPDF::WriteCompositeFont(Integer index, const TPDFFont& font) {
  const Integer object = static_cast<Integer>(StrToIntDef(font.RefIndex, 0));
  const std::vector<TPDFGlyph>& glyphs = TPDFFonts::GlyphsOf(font);
  bool subset = false;
  const std::string program = TPDFFonts::CompositeProgram(font, &subset);
  const std::string name = StringToUtf8(subset ? TPDFFonts::SubsetName(font, font.FontName) : font.FontName);
  const Integer cidFont = GetNextRefIndex(), descriptor = GetNextRefIndex(), fontFile = GetNextRefIndex(),
                toUnicode = GetNextRefIndex();
  // The glyph each code draws. A cut-down font numbers its glyphs 1, 2, ...
  // in the order first drawn, so a code is its glyph's number there unless
  // characters drawn with one glyph share it; a font that could not be cut
  // down goes in whole. Where a code is not its glyph's number, it names
  // its glyph through a map.
  std::vector<Word> glyphOfCode;
  std::unordered_map<Word, Word> numbered;
  bool identity = subset;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    Word glyph = glyphs[k].Glyph;
    if (subset) glyph = numbered.try_emplace(glyph, static_cast<Word>(numbered.size() + 1)).first->second;
    identity = identity && glyph == k + 1;
    glyphOfCode.push_back(glyph);
  }
  const Integer glyphMap = identity ? 0 : GetNextRefIndex();
  AddRef(object);
  WriteLine8(Num(object) + " 0 obj");
  WriteLine8("<< /Type /Font /Subtype /Type0 ");
  WriteLine8("/Name /F" + Num(index) + " ");
  WriteLine8("/BaseFont /" + name + " ");
  WriteLine8("/Encoding /Identity-H ");
  WriteLine8("/DescendantFonts [ " + Ref(cidFont) + " ] ");
  WriteLine8("/ToUnicode " + Ref(toUnicode) + " >>");
  WriteLine8("endobj");
  AddRef(cidFont);
  WriteLine8(Num(cidFont) + " 0 obj");
  WriteLine8("<< /Type /Font /Subtype /CIDFontType2 ");
  WriteLine8("/BaseFont /" + name + " ");
  WriteLine8("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ");
  WriteLine8("/FontDescriptor " + Ref(descriptor) + " ");
  std::string widths = "/W [";
  if (!glyphs.empty()) {
    widths += " 1 [";
    for (size_t k = 0; k < glyphs.size(); ++k) widths += (k % 16 == 0 ? "\r\n" : " ") + Num(glyphs[k].Width);
    widths += " ]";
  }
  WriteLine8(widths + " ] ");
  WriteLine8("/DW 1000 ");
  WriteLine8("/CIDToGIDMap " + (identity ? std::string("/Identity") : Ref(glyphMap)) + " >>");
  WriteLine8("endobj");
  AddRef(descriptor);
  WriteLine8(Num(descriptor) + " 0 obj");
  WriteLine8("<< /Type /FontDescriptor ");
  WriteLine8("/FontName /" + name);
  WriteLine8("/FontBBox [ " + Num(font.BBox[0]) + " " + Num(font.BBox[1]) + " " + Num(font.BBox[2]) + " " +
             Num(font.BBox[3]) + " ] ");
  WriteLine8("/Flags " + Num(font.Flags));
  const double stem = font.Weight / 65.0;
  WriteLine8("/StemV " + Num(std::lround(stem * stem) + 50));
  WriteLine8("/ItalicAngle 0");
  WriteLine8("/CapHeight " + Num(font.CapHeight));
  WriteLine8("/Ascent " + Num(font.Ascent));
  WriteLine8("/Descent " + Num(font.Descent));
  WriteLine8("/FontFile2 " + Ref(fontFile));
  WriteLine8(">>");
  WriteLine8("endobj");
  WriteStreamObject(fontFile, program, FontDecode, " /Length1 " + Num(static_cast<Int64>(program.size())));
  WriteStreamObject(toUnicode, ToUnicodeMap(glyphs), fdFlate, std::string());
  if (glyphMap == 0) return;
  std::string map(2, '\0');
  for (const Word glyph : glyphOfCode) {
    map += static_cast<char>(glyph >> 8);
    map += static_cast<char>(glyph & 0xFF);
  }
  WriteStreamObject(glyphMap, map, fdFlate, std::string());
}

void TRODirezaToPDF::WriteImages() {
  for (size_t k = 0; k < tblImage.size(); ++k) {
    const TPicture& picture = tblImage[k].Picture;
    const std::vector<Byte> rgb = picture.Rgb24();
    std::string data;
    // Hexadecimal text in lines of 13 pixels, or the samples compressed;
    // the other filters fall back to compression.
    const TPDFFilterDecode decode = ImageDecode == fdASCIIHex ? fdASCIIHex : fdFlate;
    if (decode == fdASCIIHex) {
      static const char kHex[] = "0123456789ABCDEF";
      data.reserve(rgb.size() * 2 + rgb.size() / 39 * 2 + 1);
      for (size_t i = 0; i < rgb.size(); ++i) {
        data += kHex[rgb[i] >> 4];
        data += kHex[rgb[i] & 15];
        if ((i + 1) % 39 == 0) data += "\r\n";
      }
      data += '>';
    } else {
      data = EncodeString(std::string(rgb.begin(), rgb.end()), fdFlate, CompressionMethod);
    }
    const Integer length = GetNextRefIndex();
    AddRef(tblImage[k].Ref);
    WriteLine8(Num(tblImage[k].Ref) + " 0 obj");
    WriteLine8("<< ");
    WriteLine8("/Type /XObject");
    WriteLine8("/Subtype /Image");
    WriteLine8("/Name /Im" + Num(static_cast<Int64>(k + 1)));
    WriteLine8("/Width " + Num(picture.Width()));
    WriteLine8("/Height " + Num(picture.Height()));
    WriteLine8("/BitsPerComponent 8");
    WriteLine8("/ColorSpace /DeviceRGB");
    WriteLine8(std::string("/Filter /") + FilterName(decode) + " ");
    WriteLine8("/Length " + Ref(length) + " >> ");
    WriteLine8("stream");
    WriteRaw(data);
    // The end of line before "endstream" is not part of the data.
    WriteLine8("");
    WriteLine8("endstream");
    WriteLine8("endobj");
    AddRef(length);
    WriteLine8(Num(length) + " 0 obj");
    WriteLine8(Num(static_cast<Int64>(data.size())));
    WriteLine8("endobj");
  }
  tblImage.clear();
}

void TRODirezaToPDF::WriteFileEnd() {
  TRODirezaToCellBufferedFile::WriteFileEnd();
  if (OutputStream == nullptr) return;
  // Cells of a row that never ended are drawn all the same.
  if (FPageOpen && !FPending.empty()) FlushRow(false);
  if (FPageOpen) WritePageEnd();
  WriteFonts();
  WriteImages();

  AddRef(2);
  WriteLine8("2 0 obj");
  WriteLine8("<< /Creator (RODireza export components)");
  WriteLine8("/CreationDate (D:" + StringToUtf8(FormatDateTime(u"yyyymmddhhnnss", Now())) + ")");
  AnsiBytes(KeyGenerator, false, FLine);
  WriteLine8("/Title (" + EscapeText(FLine) + ")");
  WriteLine8("/Author (RODireza)");
  WriteLine8("/Producer (RODireza export components, www.rodireza.example)");
  WriteLine8("/Keywords ()");
  WriteLine8("/Subject () >>");
  WriteLine8("endobj");

  AddRef(3);
  WriteLine8("3 0 obj");
  std::string kids = "<< /Type /Pages ";
  WriteLine8(kids);
  kids = "/Kids [ ";
  for (const TPageNode& node : lstPages) kids += Ref(node.Ref) + " ";
  WriteLine8(kids + " ] ");
  WriteLine8("/Count " + Num(intTotalPages) + " >> ");
  WriteLine8("endobj");
  for (const TPageNode& node : lstPages) {
    AddRef(node.Ref);
    WriteLine8(Num(node.Ref) + " 0 obj");
    WriteLine8("<< /Type /Pages ");
    WriteLine8("/Kids [" + node.Kids + " ] ");
    WriteLine8("/Count " + Num(node.Count) + " ");
    WriteLine8("/Parent 3 0 R >> ");
    WriteLine8("endobj");
  }

  std::sort(CrossRef.begin(), CrossRef.end());
  const Int64 xref = FilePos;
  WriteLine8("xref");
  WriteLine8("0 " + Num(static_cast<Int64>(CrossRef.size()) + 1));
  // Every entry is 20 bytes with its end of line.
  WriteLine8("0000000000 65535 f");
  char entry[32];
  for (const auto& [object, offset] : CrossRef) {
    std::snprintf(entry, sizeof entry, "%010lld 00000 n", static_cast<long long>(offset));
    WriteLine8(entry);
  }
  WriteLine8("trailer");
  WriteLine8("<< /Root 1 0 R ");
  WriteLine8("/Info 2 0 R ");
  WriteLine8("/Size " + Num(static_cast<Int64>(CrossRef.size()) + 1) + " >> ");
  WriteLine8("startxref");
  WriteLine8(Num(xref));
  WriteLine8("%%EOF");
  tblFont.Clear();
  FWidestGlyphs.clear();
  FLastFontIndex = -1;
  CrossRef.clear();
  lstPages.clear();
}

// ---------------------------------------------------------------------------
// Rows and cells

void TRODirezaToPDF::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  intCurRowHeight = RowHeight;
  FPending.clear();
  FRowText.clear();
}

void TRODirezaToPDF::WriteRowEnd() {
  if (FPageOpen) FlushRow(true);
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

void TRODirezaToPDF::FlushRow(bool rowEnds) {
  const auto yOf = [this](const TPendingCell& cell) {
    return Layout == elReversedColumnar ? cell.Row * RowHeight + PageMargin + BaseLineDepth : intCurYPos;
  };
  // A row is as tall as its tallest cell: a line for every line of its
  // text, a picture at its own height.
  const auto height = [&] {
    Integer tallest = RowHeight;
    for (const TPendingCell& cell : FPending) {
      if (cell.HasPicture) {
        // A row whose top would lie above the page (the reversed layout's
        // rows move with their number) has the picture start at the
        // page's edge, and grows by what that moves it down.
        const Integer rowTop = PageHeight - yOf(cell) + BaseLineDepth;
        tallest = std::max(tallest, cell.Height + std::max<Integer>(rowTop - PageHeight, 0));
      } else if (cell.HasText) {
        tallest = std::max(tallest, RowHeight + (cell.Lines - 1) * (cell.FontSize + 2));
      }
    }
    return tallest;
  };
  intCurRowHeight = height();
  // A new page when the row would reach into the bottom margin; a row
  // taller than a whole page starts one of its own, but stays under the
  // titles of a page that holds no data yet: a fresh page would not hold
  // it either, and would leave the titles alone on theirs.
  const bool dataRow = Statistic.CurrentSection == esData || Statistic.CurrentSection == esDetail;
  const bool fitsAPage = PageMargin + intCurRowHeight <= PageHeight - PageMargin;
  if (rowEnds && FPageHasRows && (FPageHasData || fitsAPage || !dataRow) &&
      intCurYPos - BaseLineDepth + intCurRowHeight > PageHeight - PageMargin) {
    WritePageEnd();
    WritePageBegin();
    intCurRowHeight = height();
  }
  for (const TPendingCell& cell : FPending) {
    // A cell reaching past the page's foot (a row taller than a page) shows
    // only its top part; a picture hangs from the page's top edge at the
    // highest.
    const Integer needed = cell.HasPicture ? cell.Height
                           : cell.HasText  ? RowHeight + (cell.Lines - 1) * (cell.FontSize + 2)
                                           : 0;
    const bool pastFoot = needed > 0 && std::max<Integer>(yOf(cell) - BaseLineDepth, 0) + needed > PageHeight;
    const bool tooWide = PaintCell(cell, intCurRowHeight);
    if (pastFoot) ++Statistic.CutValues;
    else if (tooWide) ++Statistic.ClippedTexts;
  }
  FPending.clear();
  FRowText.clear();
  if (!rowEnds) return;
  const bool reversedDone = Layout == elReversedColumnar && Statistic.CurrentRow >= Columns.Count();
  if (HasOption(Options, soRowLines) && !reversedDone) {
    // Along the row's bottom edge, on the page of every band.
    for (std::string& content : FBandContent) {
      std::swap(MemStream, content);
      WriteRect(PageMargin, PageHeight - intCurYPos + BaseLineDepth - intCurRowHeight, PageWidth - 2 * PageMargin, 1,
                clBlack, clSilver);
      std::swap(MemStream, content);
    }
  }
  intCurYPos += intCurRowHeight;
  FPageHasRows = true;
  if (dataRow) FPageHasData = true;
}

void TRODirezaToPDF::WriteRect(Integer left, Integer top, Integer width, Integer height, TColor foreColor,
                               TColor backColor) {
  const bool fill = PlainColor(foreColor) != clBlack, stroke = PlainColor(backColor) != clWhite;
  std::string& out = MemStream;
  if (fill) out += PDFColor(foreColor, false);
  if (stroke) out += PDFColor(backColor, true);
  AppendNum(out, left);
  AppendNum(out, top);
  AppendNum(out, width - 1);
  AppendNum(out, height - 1);
  out += "re\r\nB\r\n"sv;
  if (stroke) out += "1.000 1.000 1.000 RG\r\n"sv;
  if (fill) out += "0.000 0.000 0.000 rg\r\n"sv;
}

void TRODirezaToPDF::WriteMergeData(TCellType cellType, Integer row, Integer column, Integer count, const String& text,
                                    TAlignment alignment, const TFont* font, TColor color) {
  intLastMergeCol = count >= 2 ? count : -1;
  TRODirezaToCellBufferedFile::WriteMergeData(cellType, row, column, count, text, alignment, font, color);
}

void TRODirezaToPDF::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                               TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  DrawCell(field, cellType, row, column, text, font, color);
}

void TRODirezaToPDF::WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment, const TFont* font,
                               TColor color) {
  Statistic.CurrentCol = column;
  DrawCell(cell.Field, cell.CellType, row, column, CellText(cell), font, color);
}

void TRODirezaToPDF::DrawPicture(const TPendingCell& cell, Integer left, Integer y, Integer rowHeight,
                                 std::string& out) {
  (void)rowHeight;
  // The row's top edge lies above the text's base line; the picture hangs
  // from it at its own size, into the room the taller row makes.
  const Integer rowTop = PageHeight - y + BaseLineDepth;
  const Integer top = std::min(rowTop, PageHeight);
  out += "q\r\n"sv;
  AppendNum(out, cell.Width);
  out += "0 0 "sv;
  AppendNum(out, cell.Height);
  AppendNum(out, left + 1);
  AppendNum(out, top - cell.Height);
  out += "cm\r\n/Im"sv;
  AppendNum(out, cell.Image);
  out += "Do\r\nQ\r\n"sv;
}

void TRODirezaToPDF::DrawCell(TField* field, TCellType cellType, Integer row, Integer column, StringView text,
                              const TFont* font, TColor color) {
  if (!FPageOpen) return;
  TPendingCell& cell = FPending.emplace_back();
  cell.Row = row;
  cell.Column = column;
  cell.Span = intLastMergeCol >= 2 ? intLastMergeCol : 1;
  intLastMergeCol = -1;
  cell.Color = color;
  // A table cell's text is clipped to its cell: a long one would be drawn
  // over the next column. Header and footer lines run across the page.
  cell.Clipped = IsDataArea;
  const bool picture = IsPictureCell(field, cellType, text);
  if (picture) {
    // Read now: a picture that cannot be read fails the run here.
    const std::vector<Byte> bytes = field != nullptr ? field->AsBytes() : std::vector<Byte>(text.begin(), text.end());
    TImage image{0, TPicture::FromBytes(std::span<const Byte>(bytes))};
    image.Ref = GetNextRefIndex();
    cell.HasPicture = true;
    cell.Width = image.Picture.Width();
    cell.Height = image.Picture.Height();
    tblImage.push_back(std::move(image));
    cell.Image = static_cast<Integer>(tblImage.size());
    return;
  }
  // Other blobs have no text to show; an empty text draws nothing.
  if (cellType == ctGraphic || cellType == ctBLOB || text.empty()) return;
  cell.HasText = true;
  const TFont& cellFont = font != nullptr ? *font : *fontUser;
  // Cells share a few fonts: the last one found is asked first.
  if (FLastFontIndex < 0 || !(cellFont == FLastFont)) {
    FLastFontIndex = tblFont.FontFromTable(cellFont, [this] { return IntToStr(GetNextRefIndex()); });
    FLastFont = cellFont;
  }
  cell.FontIndex = FLastFontIndex;
  cell.FontSize = cellFont.Size;
  cell.FontColor = cellFont.Color;
  cell.TextAt = FRowText.size();
  bool converted = false;
  if (AppendGlyphCodes(text, cellFont, cell, converted)) {
    cell.TextLength = FRowText.size() - cell.TextAt;
    return;
  }
  if (!converted) AnsiBytes(text, IsByteCharacterSet(), FLine);
  tblFont.MarkUsed(FLastFontIndex, FLine);
  // A tab is a blank; a line break (CR LF, CR or LF) starts the cell's next
  // line, so that no two words are glued and the row grows to show them all.
  for (size_t k = 0; k < FLine.size(); ++k) {
    char c = FLine[k];
    if (c == '\t') {
      c = ' ';
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && k + 1 < FLine.size() && FLine[k + 1] == '\n') ++k;
      c = '\n';
      ++cell.Lines;
    }
    FRowText += c;
  }
  cell.TextLength = FRowText.size() - cell.TextAt;
}

bool TRODirezaToPDF::AppendGlyphCodes(StringView text, const TFont& font, TPendingCell& cell, bool& converted) {
  if (CharacterSet != csUnicode && CharacterSet != csUTF8) return false;
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return false;
  // Whether the code page holds the text: the "?" it writes for what it
  // lacks are counted only when the text is drawn in it after all.
  Integer* const counting = tReplacedCharacters;
  tReplacedCharacters = nullptr;
  AnsiBytes(text, false, FLine);
  tReplacedCharacters = counting;
  converted = true;
  if (std::count(FLine.begin(), FLine.end(), '?') <= std::count(text.begin(), text.end(), u'?')) return false;
  const Integer index = tblFont.CompositeFromTable(font, [this] { return IntToStr(GetNextRefIndex()); });
  if (index < 0) {
    CountReplacedCharacters(text, FLine);
    return false;
  }
  // A character the font's file has no glyph for is drawn as its "?" and
  // counted as the code page's are.
  const Word question = tblFont.GlyphCode(index, U'?');
  Integer lacking = 0;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t k = 0; k < text.size(); ++k) {
    char32_t c = text[k];
    if (c >= 0xD800 && c < 0xDC00 && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++k] - 0xDC00);
    if (c == u'\t') {
      c = U' ';
    } else if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++k;
      FRowText += '\n';
      ++cell.Lines;
      continue;
    }
    // Text is laid left to right: a right-to-left script would show its
    // letters mirrored, so it stays "?" as the code page has it.
    Word code = IsRightToLeft(c) ? Word{0} : tblFont.GlyphCode(index, c);
    if (code == 0) {
      ++lacking;
      code = question;
    }
    for (int shift = 12; shift >= 0; shift -= 4) FRowText += kHex[(code >> shift) & 15];
  }
  if (lacking > 0 && tReplacedCharacters != nullptr) *tReplacedCharacters += lacking;
  cell.FontIndex = index;
  cell.Wide = true;
  return true;
}

Integer TRODirezaToPDF::WidestGlyph(Integer fontIndex) {
  if (static_cast<size_t>(fontIndex) >= FWidestGlyphs.size()) FWidestGlyphs.resize(static_cast<size_t>(fontIndex) + 1, -1);
  Integer& widest = FWidestGlyphs[static_cast<size_t>(fontIndex)];
  if (widest < 0) {
    const std::vector<Integer>& widths = tblFont[fontIndex].Widths;
    widest = std::max(kUnknownGlyphWidth, widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end()));
  }
  return widest;
}

Int64 TRODirezaToPDF::TextWidth(const TPendingCell& cell) const {
  const TPDFFont& font = tblFont[cell.FontIndex];
  const std::string_view text = std::string_view(FRowText).substr(cell.TextAt, cell.TextLength);
  Int64 widest = 0, line = 0;
  const auto lineEnds = [&] {
    widest = std::max(widest, line);
    line = 0;
  };
  if (cell.Wide) {
    const std::vector<TPDFGlyph>& glyphs = TPDFFonts::GlyphsOf(font);
    for (size_t k = 0; k < text.size();) {
      if (text[k] == '\n') {
        lineEnds();
        ++k;
        continue;
      }
      Integer code = 0;
      for (size_t end = std::min(k + 4, text.size()); k < end; ++k)
        code = code * 16 + (text[k] <= '9' ? text[k] - '0' : text[k] - 'A' + 10);
      line += code >= 1 && static_cast<size_t>(code) <= glyphs.size() ? glyphs[static_cast<size_t>(code) - 1].Width
                                                                       : kUnknownGlyphWidth;
    }
  } else {
    for (const char c : text) {
      if (c == '\n') {
        lineEnds();
        continue;
      }
      const Integer code = static_cast<Byte>(c);
      line += code >= font.FirstChar && code <= font.LastChar &&
                      static_cast<size_t>(code - font.FirstChar) < font.Widths.size()
                  ? font.Widths[static_cast<size_t>(code - font.FirstChar)]
                  : kUnknownGlyphWidth;
    }
  }
  lineEnds();
  return widest * cell.FontSize;
}

bool TRODirezaToPDF::PaintCell(const TPendingCell& cell, Integer rowHeight) {
  // Header and footer lines run across the first page of a row, from
  // their column when it is there.
  const Integer band = cell.Clipped ? BandOf(cell.Column) : 0;
  std::string& bandContent =
      FBandContent[static_cast<size_t>(std::min<Integer>(band, static_cast<Integer>(FBandContent.size()) - 1))];
  std::swap(MemStream, bandContent);
  const Integer slots = static_cast<Integer>(arrColWidths.size());
  const Integer left = band == BandOf(cell.Column) ? LeftOnPage(cell.Column) : PageMargin;
  const Integer next = cell.Column + cell.Span;
  // The slot past the band's last column (the last slot is the table's end).
  const Integer bandEnd =
      static_cast<size_t>(band) + 1 < FBands.size() ? FBands[static_cast<size_t>(band) + 1] : slots - 1;
  // The last column of a band, or of the table, reaches the right margin.
  const bool last = cell.Column + cell.Span - 1 >= LastExportColumnCount() - 1 || next >= slots || next >= bandEnd ||
                    band != BandOf(cell.Column);
  const Integer right = last ? PageWidth - PageMargin : LeftOnPage(next);
  if (HasOption(Options, soColorsFonts))
    WriteRect(left, PageHeight - intCurYPos + BaseLineDepth - rowHeight, right - left + 1, rowHeight, cell.Color,
              cell.Color);
  const Integer y = Layout == elReversedColumnar ? cell.Row * RowHeight + PageMargin + BaseLineDepth : intCurYPos;
  std::string& out = MemStream;
  bool tooWide = false;
  if (cell.HasPicture) {
    DrawPicture(cell, left, y, rowHeight, out);
  } else if (cell.HasText) {
    if (cell.Clipped) {
      // The text starts a point inside the clip's left edge. Most texts
      // are short enough that their widest glyphs would fit: only a longer
      // one is measured.
      const Int64 room = Int64{right - left - 1} * 1000;
      tooWide = (cell.Wide || static_cast<Int64>(cell.TextLength) * WidestGlyph(cell.FontIndex) * cell.FontSize > room) &&
                TextWidth(cell) > room;
      out += "q\r\n"sv;
      AppendNum(out, left);
      AppendNum(out, PageHeight - y + BaseLineDepth - rowHeight);
      AppendNum(out, right - left);
      AppendNum(out, rowHeight);
      out += "re W n\r\n"sv;
    }
    out += "BT\r\n"sv;
    const bool coloured = HasOption(Options, soColorsFonts) && PlainColor(cell.FontColor) != clBlack;
    if (coloured) out += PDFColor(cell.FontColor, false);
    out += "/F"sv;
    AppendNum(out, cell.FontIndex);
    AppendNum(out, cell.FontSize);
    out += "Tf\r\n"sv;
    AppendNum(out, cell.FontSize + 2);
    out += "TL\r\n"sv;
    AppendNum(out, left + 1);
    AppendNum(out, PageHeight - y);
    // Each further line one leading (TL above) lower.
    std::string_view rest = std::string_view(FRowText).substr(cell.TextAt, cell.TextLength);
    if (cell.Wide) {
      // Two-byte codes as a hexadecimal string.
      out += "Td <"sv;
      for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        out += rest.substr(0, end);
        out += "> Tj T* <"sv;
        rest.remove_prefix(end + 1);
      }
      out += rest;
      out += "> Tj \r\n"sv;
    } else {
      out += "Td ("sv;
      for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        AppendEscaped(out, rest.substr(0, end));
        out += ") Tj T* ("sv;
        rest.remove_prefix(end + 1);
      }
      AppendEscaped(out, rest);
      out += ") Tj \r\n"sv;
    }
    if (coloured) out += "0.000 0.000 0.000 rg\r\n"sv;
    out += "ET\r\n"sv;
    if (cell.Clipped) out += "Q\r\n"sv;
  }
  if (HasOption(Options, soColLines) && cell.Span < 2)
    WriteRect(left, PageHeight - y + BaseLineDepth + 1 - rowHeight, 1, rowHeight + 1, clSilver, clSilver);
  std::swap(MemStream, bandContent);
  return tooWide;
}
