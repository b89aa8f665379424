#include "export/writers/ExportToHTML.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "export/DataLevels.h"
#include "export/ExportFiles.h"
#include "export/ExportText.h"
#include "platform/db/Field.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace {

constexpr char16_t kCrLf[] = u"\r\n";

// HTML's escaping: the entities of XML, per cent as a reference, the
// copyright, degree, pilcrow and plus-minus signs by name, control
// characters as "%XX". Quotes stay as they are in text (attribute values
// get references): "&apos;" is no HTML 4 entity, and readers such as
// LibreOffice show it as it is written.
constexpr TXmlEscapes kHtmlEscapes{false, true, true, true, true, false, TXmlEscapes::ccPercentHex};

size_t FindBodyEnd(const String& line) { return UpperCase(line).find(u"</BODY>"); }

// A file name as a URL path segment: every byte of its UTF-8 form but
// letters, digits and "-._~" as "%XX", so that a name with "#", "?", "%" or
// blanks names the file in every browser.
String UrlSegment(const String& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  String segment;
  for (const unsigned char c : StringToUtf8(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      segment += static_cast<char16_t>(c);
    } else {
      segment += u'%';
      segment += static_cast<char16_t>(kHex[c >> 4]);
      segment += static_cast<char16_t>(kHex[c & 15]);
    }
  }
  return segment;
}

// The text of an attribute value as a page has it: its character
// references and per-cent escapes undone.
std::string DecodedSource(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') {
      const size_t semicolon = value.find(';', i);
      if (semicolon != std::string::npos) {
        const std::string entity = value.substr(i + 1, semicolon - i - 1);
        static const std::pair<const char*, char> kNamed[] = {
            {"amp", '&'}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [named, c] : kNamed) {
          if (entity == named) {
            text += c;
            known = true;
          }
        }
        if (!known && entity.size() > 1 && entity[0] == '#') {
          const bool hex = entity[1] == 'x' || entity[1] == 'X';
          const unsigned long code = std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
          if (code > 0 && code < 0x80) {
            text += static_cast<char>(code);
            known = true;
          }
        }
        if (known) {
          i = semicolon;
          continue;
        }
      }
    }
    text += value[i];
  }
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      path += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += text[i];
    }
  }
  return path;
}

// What this writer puts into a page before its first picture file: a page
// that does not carry it was not written by this writer (the user's own, or
// another program's), and the files it shows are not the export's to
// replace, though they have the names its pictures take.
constexpr char kPicturesMark[] = "<!-- pictures of RODireza -->";

// The files the page's pictures name (its "src" attributes that are file
// names, taken from the page's folder), when the page exists and carries
// the mark: the pictures of an earlier run of the export, which this run
// may replace. A page in UTF-16 is read through its ASCII characters, which
// is all a name we write has.
std::set<std::string> PicturesOfPage(const String& page) {
  std::set<std::string> pictures;
  bool marked = false;
  size_t markMatched = 0;
  std::string folder = StringToUtf8(ExtractFilePath(page));
  struct stat st;
  const std::string native = FileNameToNative(page);
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return pictures;
  static constexpr char kStart[] = "src=\"";
  constexpr size_t kLongest = 4096;
  try {
    TFileStream file(page, fmOpenRead);
    std::vector<char> block(1 << 16);
    size_t matched = 0;
    bool inValue = false;
    std::string value;
    for (Int64 n; (n = file.Read(block.data(), static_cast<Int64>(block.size()))) > 0;) {
      for (Int64 k = 0; k < n; ++k) {
        const char c = block[static_cast<size_t>(k)];
        if (c == '\0') continue;
        markMatched = c == kPicturesMark[markMatched] ? markMatched + 1 : c == kPicturesMark[0] ? 1 : 0;
        if (markMatched == sizeof kPicturesMark - 1) {
          marked = true;
          markMatched = 0;
        }
        if (inValue) {
          if (c != '"') {
            if (value.size() < kLongest) value += c;
            continue;
          }
          inValue = false;
          const std::string path = DecodedSource(value);
          value.clear();
          if (path.empty() || path.find(':') != std::string::npos) continue;  // a URL, not a file name
          pictures.insert(path[0] == '/' ? path : folder + path);
          continue;
        }
        matched = std::tolower(static_cast<unsigned char>(c)) == kStart[matched] ? matched + 1
                  : c == 's' || c == 'S'                                          ? 1
                                                                                  : 0;
        if (matched == sizeof kStart - 1) {
          inValue = true;
          matched = 0;
        }
      }
    }
  } catch (const EFOpenError&) {
    // A page that cannot be read names no picture: none is replaced.
  }
  if (!marked) pictures.clear();
  return pictures;
}

// The name of the page's n-th picture file: "<page's name without its
// extension>_img<n>.bmp" beside the page.
String PictureFileName(const String& page, Integer n) {
  return WithFileExtension(page, String()) + u"_img" + IntToStr(n) + u".bmp";
}

}  // namespace

Integer HTMLFontSize(Integer points) {
  if (points >= 6 && points <= 7) return 1;
  if (points >= 8 && points <= 9) return 2;
  if (points >= 10 && points <= 13) return 3;
  if (points >= 14 && points <= 17) return 4;
  if (points >= 18 && points <= 23) return 5;
  if (points >= 24 && points <= 35) return 6;
  return -1;
}

String HTMLColor(TColor color, bool background) {
  const TColor rgb = ColorToRGB(color);
  if (rgb == 0) return String();
  char hex[8];
  std::snprintf(hex, sizeof hex, "%.2x%.2x%.2x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return (background ? u"bgcolor=\"#" : u"color=\"#") + StrFromAscii(hex) + u"\"";
}

TRODirezaToHTML::TRODirezaToHTML(TComponent* owner) : TRODirezaToCellBufferedFile(owner) {
  AddTitle = true;
  SetTableType(teHTML);
}

void TRODirezaToHTML::Assign(const TComponent* source) {
  TRODirezaToCellBufferedFile::Assign(source);
  if (auto* from = dynamic_cast<const TRODirezaToHTML*>(source)) {
    EmbeddedImages = from->EmbeddedImages;
    HeaderFooterWithHTML = from->HeaderFooterWithHTML;
    HTMLPattern = from->HTMLPattern;
    OnGetExtHTMLCellParamsEvent = from->OnGetExtHTMLCellParamsEvent;
    OnGetExtHTMLTableParamsEvent = from->OnGetExtHTMLTableParamsEvent;
    OnGetExtHTMLRowParamsEvent = from->OnGetExtHTMLRowParamsEvent;
  }
}

void TRODirezaToHTML::InternalBeforeProcess() {
  // The page is encoded here (with references for what a set lacks): the
  // cells must arrive as text.
  if (CharacterSet != csUTF8 && CharacterSet != csUnicode) FRunCharacterSet.Apply(CharacterSet, csANSI_WINDOWS);
  TRODirezaToCellBufferedFile::InternalBeforeProcess();
}

void TRODirezaToHTML::InternalFileCreate(const String& fileName) {
  TRODirezaToCellBufferedFile::InternalFileCreate(fileName);
  // Each page's pictures are named for the page.
  FPageName = fileName;
  FPagePictures.reset();
  FPageMarked = false;
  intCurPicFile = 1;
}

void TRODirezaToHTML::FilesBeside(const String& file, bool /*adding*/, std::vector<String>& files) {
  if (EmbeddedImages) return;
  // The run takes the page's picture names in turn, and replaces each that
  // the page showed: any of them may be replaced, in the order of their
  // numbers.
  const std::string stem = FileNameToNative(WithFileExtension(file, String())) + "_img";
  std::vector<std::pair<unsigned long, std::string>> own;
  for (const std::string& path : PicturesOfPage(file)) {
    if (!path.starts_with(stem) || !path.ends_with(".bmp")) continue;
    const std::string digits = path.substr(stem.size(), path.size() - stem.size() - 4);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (FileExists(Utf8ToString(path))) own.emplace_back(std::stoul(digits), path);
  }
  std::sort(own.begin(), own.end());
  for (const auto& [n, path] : own) files.push_back(Utf8ToString(path));
}

String TRODirezaToHTML::NextPictureFile() {
  // "<page's name without its extension>_img<number>.bmp" beside the page,
  // numbered past every file of that name that the page's last version did
  // not show: a file the export did not write is never replaced.
  if (!FPagePictures) FPagePictures = PicturesOfPage(FPageName);
  for (;; ++intCurPicFile) {
    const String name = PictureFileName(FPageName, intCurPicFile);
    const std::string native = FileNameToNative(name);
    struct stat st;
    const bool free = ::lstat(native.c_str(), &st) != 0 && errno == ENOENT;
    if (free || FPagePictures->count(native) != 0) {
      ++intCurPicFile;
      return name;
    }
  }
}

void TRODirezaToHTML::InternalAfterProcess() {
  FRunCharacterSet.Restore(CharacterSet);
  TRODirezaToCellBufferedFile::InternalAfterProcess();
}

String TRODirezaToHTML::GetFieldStr(TField* field) {
  if (field != nullptr && HasOption(Options, soFieldMask) && !field->IsNull()) {
    switch (field->DataType()) {
      case ftDate: return FormatDateTime(DataFormats.GetDateFormat(), field->AsDateTime());
      case ftTime: return FormatDateTime(DataFormats.GetTimeFormat(), field->AsDateTime());
      case ftDateTime: {
        double whole;
        const TDateTime value = field->AsDateTime();
        return FormatDateTime(std::modf(value, &whole) != 0 ? DataFormats.GetDateTimeFormat()
                                                            : DataFormats.GetDateFormat(),
                              value);
      }
      default: break;
    }
  }
  return TRODirezaToCellBufferedFile::GetFieldStr(field);
}

void TRODirezaToHTML::Put(StringView markup) { FOut.Markup(markup); }
void TRODirezaToHTML::PutText(StringView text) { FOut.Value(text, kHtmlEscapes, false); }
void TRODirezaToHTML::Emit() {
  if (FOut.Empty()) return;
  const std::string& bytes = FOut.Take();
  WriteBytes(bytes.data(), bytes.size());
}

void TRODirezaToHTML::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  const TCharacterSet fileSet = FRunCharacterSet.Saved().value_or(CharacterSet);
  using TEncoding = TMarkupOutput::TEncoding;
  String charset;
  switch (fileSet) {
    case csUTF8: FOut.SetEncoding(TEncoding::Utf8); charset = u"charset=UTF-8"; break;
    case csUnicode: FOut.SetEncoding(TEncoding::Utf16LE); charset = u"charset=UTF-16"; break;
    default:
      // Browsers and HTML parsers know no DOS or EBCDIC code pages: those
      // pages are written in the ANSI code page, and say so.
      FOut.SetEncoding(TEncoding::CodePage, AnsiCodePage());
      charset = u"charset=windows-" + IntToStr(AnsiCodePage());
      break;
  }
  IsCustomHTMLTemplate = HTMLPattern.empty();
  if (IsCustomHTMLTemplate) {
    String title;
    std::string escaped;
    TXmlStreamWriter::AppendEscaped(escaped, GetLanguageString(6), kHtmlEscapes, false);
    HTMLPattern.push_back(String(u"<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; ") +
                          charset + u"\">\r\n<meta name=\"GENERATOR\" content=\"" + GeneratorVer + u"\">\r\n<title>" +
                          Utf8ToString(escaped) + u"</title>\r\n</head>\r\n\r\n<body bgcolor=\"#FFFFFF\">\r\n</body>\r\n</html>");
  }
  strDefTDTag.clear();
  IsTBodyTag = false;
  if (!FIsMergedFile) {
    if (fileSet == csUTF8) WriteBytes("\xEF\xBB\xBF", 3);
    if (fileSet == csUnicode) WriteBytes("\xFF\xFE", 2);
  }
  intCurLineHTMLPattern = HTMLPattern.size();
  intCurColumn = String::npos;
  for (size_t i = 0; i < HTMLPattern.size(); ++i) {
    const size_t at = FindBodyEnd(HTMLPattern[i]);
    if (at != String::npos) {
      Put(StringView(HTMLPattern[i]).substr(0, at));
      Put(kCrLf);
      intCurLineHTMLPattern = i;
      intCurColumn = at;
      break;
    }
    Put(HTMLPattern[i]);
    Put(kCrLf);
  }
  Emit();
}

void TRODirezaToHTML::WriteFileEnd() {
  for (size_t i = intCurLineHTMLPattern; i < HTMLPattern.size(); ++i) {
    const size_t at = i == intCurLineHTMLPattern ? intCurColumn : FindBodyEnd(HTMLPattern[i]);
    Put(at != String::npos ? StringView(HTMLPattern[i]).substr(at) : StringView(HTMLPattern[i]));
    Put(kCrLf);
  }
  Emit();
  if (IsCustomHTMLTemplate) HTMLPattern.clear();
  IsCustomHTMLTemplate = false;
  TRODirezaToCellBufferedFile::WriteFileEnd();
}

void TRODirezaToHTML::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellBufferedFile::WriteDimensions(rowCount, colCount);
  arrWidthByColumns.assign(static_cast<size_t>(std::max<Integer>(colCount, 0)), 0);
  FWidthAttributes.assign(arrWidthByColumns.size(), String());
}

void TRODirezaToHTML::WriteColWidth(Integer column, Integer width) {
  TRODirezaToCellBufferedFile::WriteColWidth(column, width);
  if (column >= 0 && static_cast<size_t>(column) < arrWidthByColumns.size()) {
    arrWidthByColumns[static_cast<size_t>(column)] = width;
    FWidthAttributes[static_cast<size_t>(column)] = u"width=\"" + IntToStr(16 * width) + u"\" ";
  }
}

void TRODirezaToHTML::WriteDataBegin() {
  TRODirezaToCellBufferedFile::WriteDataBegin();
  String attributes = HasOption(Options, soColLines) || HasOption(Options, soRowLines) ? u"border=\"1\"" : u"border=\"0\"";
  if (OnGetExtHTMLTableParamsEvent) OnGetExtHTMLTableParamsEvent(this, attributes);
  const TSMEDataLevel* detail = Statistic.CurrentDataLevel > 0 ? Statistic.CurrentDetailLevel : nullptr;
  if (detail != nullptr) {
    Put(u"<tr>");
    for (Integer i = 0; i < detail->ShiftCount; ++i) Put(u"<td>&nbsp;</td>");
    Put(u"<td colspan=" + IntToStr(Columns.Count() - detail->ShiftCount) + u">" + kCrLf);
  }
  Put(u"<table " + attributes + u">" + kCrLf);
  IsTBodyTag = false;
  Emit();
}

void TRODirezaToHTML::WriteDataEnd() {
  TRODirezaToCellBufferedFile::WriteDataEnd();
  if (IsTBodyTag) Put(String(u"</tbody>") + kCrLf);
  IsTBodyTag = false;
  Put(String(u"</table>") + kCrLf + kCrLf);
  if (Statistic.CurrentDataLevel > 0) Put(String(u"</td></tr>") + kCrLf);
  Emit();
}

void TRODirezaToHTML::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  if (Statistic.CurrentSection == esTitle) {
    Put(String(u"<thead>") + kCrLf);
  } else if (!IsTBodyTag && IsDataArea) {
    // Only rows of the table open its body: header lines stand before it.
    Put(String(u"<tbody>") + kCrLf);
    IsTBodyTag = true;
  }
  if (IsDataArea) {
    String attributes;
    if (OnGetExtHTMLRowParamsEvent) OnGetExtHTMLRowParamsEvent(this, attributes);
    Put(u"<tr" + attributes + u">" + kCrLf);
  }
}

void TRODirezaToHTML::WriteRowEnd() {
  if (IsDataArea) Put(String(u"</tr>") + kCrLf);
  if (Statistic.CurrentSection == esTitle) Put(String(u"</thead>") + kCrLf);
  Emit();
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

void TRODirezaToHTML::WriteMergeData(TCellType cellType, Integer row, Integer column, Integer count,
                                     const String& text, TAlignment alignment, const TFont* font, TColor color) {
  strDefTDTag = count >= 2 ? u"colspan=\"" + IntToStr(count) + u"\"" : String();
  TRODirezaToCellBufferedFile::WriteMergeData(cellType, row, column, count, text, alignment, font, color);
}

String TRODirezaToHTML::Content(TCellType cellType, const String& text, const TFont* font) {
  // Only header and footer lines may be HTML: a value is always text, so
  // data never becomes markup.
  if (HeaderFooterWithHTML && !IsDataArea) return text;
  if (text.empty()) return u"&nbsp";
  std::string escaped;
  TXmlStreamWriter::AppendEscaped(escaped, text, kHtmlEscapes, false);
  String content = Utf8ToString(escaped);
  // A memo's line breaks (CR LF, LF or CR) show as line breaks.
  if (cellType == ctMEMO)
    content = ReplaceTags(ReplaceTags(ReplaceTags(content, u"\r\n", u"<br>"), u"\n", u"<br>"), u"\r", u"<br>");
  if (HasOption(Options, soColorsFonts) && font != nullptr) {
    if (font->Style & FontStyleBit(fsUnderline)) content = u"<u>" + content + u"</u>";
    if (font->Style & FontStyleBit(fsItalic)) content = u"<i>" + content + u"</i>";
    if (font->Style & FontStyleBit(fsBold)) content = u"<b>" + content + u"</b>";
    String attributes;
    if (font->Name != u"MS Sans Serif") attributes += u"face=\"" + font->Name + u"\" ";
    const Integer size = HTMLFontSize(font->Size);
    if (size != -1) attributes += u"size=" + IntToStr(size);
    const String colour = HTMLColor(font->Color, false);
    if (!colour.empty()) attributes += u" " + colour;
    content = u"<font " + attributes + u">" + content + u"</font>";
  }
  return content;
}

String TRODirezaToHTML::PictureCell(TField* field, const String& text, const String& tag, const String& attributes) {
  const std::vector<Byte> bytes = field != nullptr ? field->AsBytes() : std::vector<Byte>(text.begin(), text.end());
  const TPicture picture = TPicture::FromBytes(std::span<const Byte>(bytes));
  String source;
  // A page whose pictures are files beside it says so, before its first.
  String mark;
  if (EmbeddedImages) {
    const std::vector<Byte> file = picture.BmpFile();
    source = u"data:image/bmp;base64," + Encode64(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  } else if (FPageName.empty()) {
    // A page without a name of its own: the picture goes to a fresh file in
    // the temporary folder, named in full.
    source = GetFileNameByGraphic(String(), 0, pkBitmap);
    picture.SaveToFile(source);
    std::string escaped;
    TXmlStreamWriter::AppendEscaped(escaped, source, kHtmlEscapes, true);
    source = Utf8ToString(escaped);
  } else {
    // Beside the page, named from the page's folder as a browser takes it.
    const String file = NextPictureFile();
    picture.SaveToFile(file);
    source = UrlSegment(file.substr(file.find_last_of(u'/') + 1));
    if (!FPageMarked) mark = StrFromAscii(kPicturesMark) + kCrLf;
    FPageMarked = true;
  }
  return mark + u"  <" + tag + attributes + u"><img src=\"" + source + u"\" width=\"" + IntToStr(picture.Width()) +
         u"\" height=\"" + IntToStr(picture.Height()) + u"\"></" + tag + u">" + kCrLf;
}

void TRODirezaToHTML::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  String& attributes = FAttributes;
  attributes.clear();
  if (HasOption(Options, soColorsFonts) && color != 0xFFFFFFFF) {
    const String background = HTMLColor(color, true);
    if (!background.empty()) attributes += background + u" ";
  }
  if (IsDataArea && Statistic.CurrentDataLevel == 0 && column >= 0 &&
      static_cast<size_t>(column) < arrWidthByColumns.size() && arrWidthByColumns[static_cast<size_t>(column)] > 0)
    attributes += FWidthAttributes[static_cast<size_t>(column)];
  if (!strDefTDTag.empty()) attributes += strDefTDTag + u" ";
  strDefTDTag.clear();

  FTag = Statistic.CurrentSection == esTitle ? u"th" : u"td";
  if (OnGetExtHTMLCellParamsEvent) {
    TSMEColumn* sourceColumn = column >= 0 && column < Columns.Count() ? &Columns[column] : nullptr;
    OnGetExtHTMLCellParamsEvent(this, sourceColumn, attributes, FTag);
  }
  if (alignment == taRightJustify) attributes += u"align=\"right\"";
  if (alignment == taCenter) attributes += u"align=\"center\"";

  if (!IsDataArea) {
    if (HeaderFooterWithHTML)
      Put(text + kCrLf);
    else
      Put(u"<p " + attributes + u">" + Content(cellType, text, font) + u"</p>" + kCrLf);
    return;
  }
  while (!attributes.empty() && attributes.back() == u' ') attributes.pop_back();
  if (!attributes.empty() && attributes.front() == u' ') attributes = Trim(attributes);
  const bool picture = IsPictureCell(field, cellType, text);
  if (picture) return Put(PictureCell(field, text, FTag, attributes.empty() ? attributes : u" " + attributes));
  Put(u"  <");
  Put(FTag);
  if (!attributes.empty()) Put(u" "), Put(attributes);
  Put(u">");
  if (!text.empty() && cellType != ctMEMO && !HasOption(Options, soColorsFonts))
    PutText(text);  // the common cell: escaped straight into the output
  else
    Put(Content(cellType, text, font));
  Put(u"</");
  Put(FTag);
  Put(u">\r\n");
}
