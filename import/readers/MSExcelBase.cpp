/*
 * Reads the stream bytes a reader works on and keeps the workbook state the XLS readers share:
 * fonts, cell formats, number formats, the colour palette, names and objects. A cell's format
 * index leads through NumberFormatOf to a number format text, which FormatClass sorts into date,
 * elapsed time, percent or other. ClassOf combines that with the percent test into bits cached per
 * index, and NumberValue, ShownText and FormatShowsPercent decide from them. AddFormat and
 * PutBuiltInFormats change what an index means, so they drop both caches. ApplyEvents resets all
 * of this before a load, and DeliverCell stores each cell in the current sheet.
 */
#include "import/readers/MSExcelBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

// Takes the bytes from the stream's position to its end; a position at or past the end gives zero
// bytes.
TFileBytes ReadFileBytes(TStream& stream) {
  TFileBytes bytes;
  bytes.Size = static_cast<size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0));
  // At least one byte is allocated, so Data is never null even for an empty stream; the buffer is
  // left uninitialised because ReadBuffer fills every byte of Size.
  bytes.Data = std::make_unique_for_overwrite<Byte[]>(std::max<size_t>(bytes.Size, 1));
  if (bytes.Size != 0) stream.ReadBuffer(bytes.Data.get(), static_cast<Int64>(bytes.Size));
  return bytes;
}

TCustomMSExcel::TCustomMSExcel(TComponent* owner) : TSpreadSheetFile(owner) {}

void TCustomMSExcel::ApplyEvents() {
  TSpreadSheetFile::ApplyEvents();
  // -1 means no cell delivered yet; DeliverCell raises these with std::max.
  intRowCount = intColCount = -1;
  intXLSRowCount = intXLSColCount = 0;
  CountIsDefined = false;
  SST.clear();
  FSummaryInformation.Clear();
  Formats.clear();
  NumericFormats.clear();
  ForgetFormatClasses();
  Fonts.clear();
  SheetNames.clear();
  Names.clear();
  DroppedNames = 0;
  FCurSheet = -1;
  FIsEncrypted = false;
  FBaseDate = 0;
  FColorPalette.clear();
  // 8 matches the eight fixed colours GetXLSColorByIndex serves before a workbook palette begins.
  FPaletteFirstIndex = 8;
  SharedObjects.Clear();
  ObjectsInSheet.Clear();
  FLastObjectID = 0;
  VBAProjectItems.clear();
  FVBAProject.clear();
}

namespace {

// The default colours of the indices 8 to 63 (TColor values, blue in the
// high byte); the first eight are also the fixed colours of 0 to 7.
constexpr Integer kStandardPalette56[56] = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000080, 0x008000,
    0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC,
    0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC, 0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080,
    0x808000, 0xFF0000, 0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0xE3E3E3,
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696, 0x663300, 0x669933,
    0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333};
// The colours of Excel 97 and later without a palette of the workbook's
// own, by the position kStandardIndex gives for a colour index.
constexpr Integer kStandardPalette64[65] = {
    0x000400, 0x003494, 0x003431, 0x003400, 0x633400, 0x840400, 0x943431, 0x313431, 0x000484, 0x0065FF,
    0x008684, 0x008600, 0x848600, 0xFF0400, 0x946563, 0x848684, 0x0004FF, 0x0096FF, 0x00C794, 0x639631,
    0xC6C731, 0xFF6531, 0x840484, 0x949694, 0xFF04FF, 0x00C7FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFC700,
    0x633494, 0xC6C7C6, 0xC696FF, 0x94CFFF, 0x94FFFF, 0xC6FFC6, 0xFFFFC6, 0xFFCF94, 0xFF96C6, 0xFFFFFE,
    0xFF9694, 0x633494, 0xC6FFFF, 0xFFFFC6, 0x630463, 0x8486FF, 0xC66500, 0xFFC7C6, 0x840400, 0xFF04FF,
    0x00FFFF, 0xFFFF00, 0x840484, 0x000484, 0x848600, 0xFF0400, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
constexpr Byte kStandardIndex[65] = {56, 63, 58, 59, 60, 61, 62, 63, 0,  39, 16, 27, 13, 26, 24, 28, 8,
                                     11, 5,  10, 22, 12, 31, 15, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                     50, 51, 52, 53, 54, 55, 29, 36, 35, 34, 37, 32, 38, 33, 21, 20, 18,
                                     25, 17, 9,  14, 23, 4,  19, 3,  2,  1,  30, 6,  7,  64};

}  // namespace

// With a workbook palette, indices below its first index take the fixed colours, and indices past
// its end give 0. Example: first index 8 and 56 colours, index 10 gives FColorPalette[2], index 70
// gives 0.
Integer TCustomMSExcel::GetXLSColorByIndex(Integer index) const {
  if (!FColorPalette.empty()) {
    // The BIFF palette begins at index 8: the eight before it are fixed.
    if (index >= 0 && index < FPaletteFirstIndex) return kStandardPalette56[index];
    const Integer at = index - FPaletteFirstIndex;
    if (at < 0 || at >= static_cast<Integer>(FColorPalette.size())) return 0;
    return FColorPalette[static_cast<size_t>(at)];
  }
  // Without a palette, a version before Excel 7 takes index 0 to 7 straight from the 56-colour
  // table and 8 to 63 shifted down by eight (index 9 gives entry 1). Index 64, and every index of
  // later versions, goes through kStandardIndex into the 65-colour table.
  if (index < 0 || index > 64) return 0;
  // Before Excel 95 the default palette: the eight fixed colours, then the
  // indices 8 to 63.
  if (FVersion < SMI::evExcel7 && index < 8) return kStandardPalette56[index];
  if (FVersion < SMI::evExcel7 && index < 64) return kStandardPalette56[index - 8];
  return kStandardPalette64[kStandardIndex[index]];
}

// Only changes later lookups: fonts already resolved keep their colour, since ResolveFontColors
// clears their index.
void TCustomMSExcel::SetColorPalette(std::vector<Integer> colors, Integer firstIndex) {
  FColorPalette = std::move(colors);
  FPaletteFirstIndex = firstIndex;
}

void TCustomMSExcel::ResolveFontColors() {
  for (TXLSFont& font : Fonts) {
    // ColorIndex -1 marks a font without a palette colour or one already resolved, so calling this
    // twice changes nothing.
    if (font.ColorIndex < 0) continue;
    font.Color = GetXLSColorByIndex(font.ColorIndex);
    font.ColorIndex = -1;
  }
}

// Fills slots 0 to 22 and 37 to 49 of 50 entries; 23 to 36 stay empty strings. With package, slot
// 8 takes a form without the parentheses.
void TCustomMSExcel::PutBuiltInFormats(bool package) {
  static const char16_t* const kFormats[] = {
      u"General", u"0", u"0.00", u"#,##0", u"#,##0.00", u"($#,##0_);($#,##0)", u"($#,##0_);[Red]($#,##0)",
      u"($#,##0.00_);($#,##0.00)", u"($#,##0.00_);[Red]($#,##0.00)", u"0%", u"0.00%", u"0.00E+00", u"# ?/?",
      u"# ?\?/??", u"m/d/yy", u"d-mmm-yy", u"d-mmm", u"mmm-yy", u"h:mm AM/PM", u"h:mm:ss AM/PM", u"h:mm",
      u"h:mm:ss", u"m/d/yy h:mm"};
  static const char16_t* const kFormats37[] = {
      u"(#,##0_);(#,##0)", u"(#,##0_);[Red](#,##0)", u"(#,##0.00_);(#,##0.00)", u"(#,##0.00_);[Red](#,##0.00)",
      u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
      u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)", u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
      u"mm:ss", u"[h]:mm:ss", u"mm:ss.0", u"##0.0E+0", u"@"};
  NumericFormats.assign(50, String());
  for (size_t i = 0; i < std::size(kFormats); ++i) NumericFormats[i] = kFormats[i];
  for (size_t i = 0; i < std::size(kFormats37); ++i) NumericFormats[37 + i] = kFormats37[i];
  if (package) NumericFormats[8] = u"$#,##0.00_);[Red]($#,##0.00)";
  // The class cache is indexed by number format, so it must not outlive the list it was computed
  // from.
  ForgetFormatClasses();
}

// A number format is stored at its own index. A cell format is found by name, or appended, and its
// number format text is matched in NumericFormats (appended if new) to give NumberFormatIndex. An
// empty text always makes a new cell format and takes index as its number format index.
void TCustomMSExcel::AddFormat(bool numberFormat, const String& formatText, Integer index, Integer fontIndex,
                               Integer alignment, Integer background) {
  // Both branches can change what an index maps to, so the cached classes are dropped before
  // either runs.
  ForgetFormatClasses();
  if (numberFormat) {
    // Number format indices are 16-bit in every version.
    if (index < 0 || index > 0xFFFF) return;
    // Example: index 164 with 50 entries grows the list to 165, with slots 50 to 163 left empty.
    if (static_cast<Integer>(NumericFormats.size()) <= index) NumericFormats.resize(static_cast<size_t>(index) + 1);
    NumericFormats[static_cast<size_t>(index)] = formatText;
    return;
  }
  TXLSFormat* format = nullptr;
  if (!formatText.empty()) {
    // The loop does not stop at a match, so with several formats of one name the last one is
    // updated.
    for (TXLSFormat& f : Formats)
      if (f.Name == formatText) format = &f;
  }
  if (format == nullptr) {
    Formats.emplace_back();
    format = &Formats.back();
    format->Name = formatText;
  }
  if (!formatText.empty()) {
    auto it = std::find(NumericFormats.begin(), NumericFormats.end(), formatText);
    if (it == NumericFormats.end()) {
      NumericFormats.push_back(formatText);
      it = NumericFormats.end() - 1;
    }
    format->NumberFormatIndex = static_cast<Integer>(it - NumericFormats.begin());
  } else {
    format->NumberFormatIndex = index;
  }
  format->FontIndex = fontIndex;
  if (!formatText.empty() && StringIsDateTimeFormat(LowerCase(formatText))) format->IsDateTime = true;
  if (alignment != -1) {
    // Only the low three bits hold the horizontal alignment; a given alignment also sets the
    // vertical one to top.
    format->HorAlignment = static_cast<Byte>(alignment & 7);
    format->VerAlignment = ivaTop;
  }
  format->Background = background;
}

bool TCustomMSExcel::StringIsDateTimeFormat(StringView lowerCaseFormat) {
  // Only what the format shows of the value counts: quoted text, escaped
  // and padding characters and bracketed colours or locales say nothing
  // (a "Add" in quotes is no day); an elapsed-time bracket ("[h]") is a
  // time. A date part against digit placeholders decides by number.
  const StringView f = lowerCaseFormat;
  // Each letter counts on its own, so "yyyy" adds four date parts. Examples: "m/d/yy" has 4 date
  // parts against 0 and is a date. "0.00%" has 3 digit parts against 0 and is not. "0 \"days\""
  // skips the quoted d and is a number.
  int dateParts = 0, digitParts = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'"') {
      const size_t close = f.find(u'"', i + 1);
      // An unclosed quote or bracket ends the scan, and the parts counted so far decide.
      if (close == StringView::npos) break;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      const size_t close = f.find(u']', i + 1);
      if (close == StringView::npos) break;
      const StringView inside = f.substr(i + 1, close - i - 1);
      // Only a bracket holding one letter repeated, h, m or s, counts, and it counts once; "[red]"
      // or a locale bracket adds nothing.
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == StringView::npos &&
          (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
        ++dateParts;
      i = close;
    } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's') {
      ++dateParts;
    } else if (c == u'0' || c == u'#' || c == u'?') {
      ++digitParts;
    }
  }
  return dateParts > digitParts;
}

bool TCustomMSExcel::StringIsElapsedTimeFormat(StringView lowerCaseFormat) {
  // True only for a date format whose elapsed bracket lies outside quotes. "[h]:mm" is elapsed,
  // "h:mm" is not, and "\"[h]\" h" is not. An unclosed quote or bracket gives false.
  if (!StringIsDateTimeFormat(lowerCaseFormat)) return false;
  const StringView f = lowerCaseFormat;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'"') {
      const size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) return false;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      const size_t close = f.find(u']', i + 1);
      if (close == StringView::npos) return false;
      const StringView inside = f.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == StringView::npos &&
          (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
        return true;
      i = close;
    }
  }
  return false;
}

// Turns the first section into tokens, then renders the rounded span. Example: "[h]:mm:ss" with
// 1.5 days gives 129600 seconds; hours are elapsed, so they show 36, the minutes 129600/60%60 = 0
// and the seconds 0, giving "36:00:00".
String TCustomMSExcel::ElapsedTimeText(StringView format, double days) {
  // The first section is the one for every sign here; a negative span
  // shows its sign in front.
  enum TPart : Byte { ptHours, ptMinutes, ptSeconds, ptFraction, ptText };
  struct TToken {
    TPart Part;
    bool Elapsed;
    size_t Width;
    String Text;
  };
  std::vector<TToken> tokens;
  size_t decimals = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    // Counts a run of the letter in either case (letter - 32 is its capital) and leaves i on the
    // run's last character.
    auto run = [&](char16_t letter) {
      size_t n = 1;
      while (i + n < format.size() && (format[i + n] == letter || format[i + n] == letter - 32)) ++n;
      i += n - 1;
      return n;
    };
    if (c == u';') break;
    if (c == u'"') {
      const size_t close = format.find(u'"', i + 1);
      const size_t end = close == StringView::npos ? format.size() : close;
      // Without a closing quote, the rest of the section is taken as text.
      tokens.push_back({ptText, false, 0, String(format.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == u'\\' && i + 1 < format.size()) {
      tokens.push_back({ptText, false, 0, String(1, format[++i])});
    } else if (c == u'_' && i + 1 < format.size()) {
      ++i;
      tokens.push_back({ptText, false, 0, u" "});
    } else if (c == u'*' && i + 1 < format.size()) {
      ++i;
    } else if (c == u'[') {
      const size_t close = format.find(u']', i + 1);
      // An unclosed bracket ends the tokens; brackets other than elapsed ones, such as colours,
      // yield nothing.
      if (close == StringView::npos) break;
      const String inside = LowerCase(format.substr(i + 1, close - i - 1));
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == String::npos &&
          (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's')) {
        const TPart part = inside[0] == u'h' ? ptHours : inside[0] == u'm' ? ptMinutes : ptSeconds;
        tokens.push_back({part, true, inside.size(), {}});
      }
      i = close;
    } else if (lower == u'h') {
      tokens.push_back({ptHours, false, run(u'h'), {}});
    } else if (lower == u'm') {
      tokens.push_back({ptMinutes, false, run(u'm'), {}});
    } else if (lower == u's') {
      tokens.push_back({ptSeconds, false, run(u's'), {}});
    } else if (c == u'.' && i + 1 < format.size() && format[i + 1] == u'0' && !tokens.empty() &&
               tokens.back().Part == ptSeconds) {
      ++i;
      const size_t n = run(u'0');
      decimals = std::min<size_t>(n, 3);
      tokens.push_back({ptFraction, false, decimals, {}});
    } else {
      tokens.push_back({ptText, false, 0, String(1, c)});
    }
  }
  // The span in the smallest unit shown, rounded as the sheet rounds it.
  static constexpr double kScale[] = {1, 10, 100, 1000};
  const double scaled = std::round(std::fabs(days) * 86400 * kScale[decimals]);
  // A span too large or not finite falls back to the plain number, which also keeps the Int64
  // conversion in range.
  if (!std::isfinite(scaled) || scaled > 9e15) return FloatToStr(days);
  const Int64 units = static_cast<Int64>(scaled);
  const Int64 perSecond = static_cast<Int64>(kScale[decimals]);
  const Int64 seconds = units / perSecond;
  // The largest unit shown elapsed counts the whole span; the smaller ones
  // what is left of it.
  TPart largest = ptSeconds;
  // The enum order hours < minutes < seconds makes the smallest Part the largest unit. With no
  // elapsed token, seconds stays the largest and counts the whole span.
  for (const TToken& t : tokens)
    if (t.Elapsed && t.Part < largest) largest = t.Part;
  auto padded = [](Int64 value, size_t width) {
    String text = IntToStr(value);
    if (text.size() < width) text.insert(0, width - text.size(), u'0');
    return text;
  };
  // The sign shows only when rounding left units, so a tiny negative span prints without "-".
  String text = days < 0 && units != 0 ? u"-" : u"";
  for (const TToken& t : tokens) {
    switch (t.Part) {
      // Hours pad to the token's width ("[hhh]" shows 5 hours as "005"); minutes and seconds pad
      // to at most two digits.
      case ptHours: text += padded(largest == ptHours ? seconds / 3600 : seconds / 3600 % 24, t.Width); break;
      case ptMinutes:
        text += padded(largest == ptMinutes ? seconds / 60 : seconds / 60 % 60, std::min<size_t>(t.Width, 2));
        break;
      case ptSeconds: text += padded(largest == ptSeconds ? seconds : seconds % 60, std::min<size_t>(t.Width, 2)); break;
      // The fraction is what is left below a second. Example: 1.25 seconds with ".00" gives units
      // 125 and perSecond 100, shown as "01.25".
      case ptFraction: text += u"." + padded(units % perSecond, t.Width); break;
      case ptText: text += t.Text; break;
    }
  }
  return text;
}

bool TCustomMSExcel::ElapsedFormatOf(Integer formatIndex, String& format) {
  // The format text is returned only when the cell format's class has the elapsed bit.
  if ((ClassOf(formatIndex) & kClassElapsed) == 0) return false;
  format = GetFormatString(formatIndex);
  return true;
}

// An index inside Formats is a cell format and maps to its number format, where 0 or below gives
// -1. An index past Formats is taken as a number format itself: with 20 cell formats, 25 gives 25.
Integer TCustomMSExcel::NumberFormatOf(Integer formatIndex) const {
  if (formatIndex < 0) return -1;
  if (formatIndex < static_cast<Integer>(Formats.size())) {
    const Integer n = Formats[static_cast<size_t>(formatIndex)].NumberFormatIndex;
    return n <= 0 ? -1 : n;
  }
  return formatIndex;
}

Byte TCustomMSExcel::FormatClass(Integer numberFormat) {
  // Class codes: 1 date, 2 percent, 3 other, 4 elapsed; 0 in the cache means not yet computed. Any
  // index out of range is 3.
  if (numberFormat < 0 || numberFormat >= static_cast<Integer>(NumericFormats.size())) return 3;
  // A size mismatch means NumericFormats changed since the cache was built, so the cache is
  // rebuilt empty.
  if (FFormatClass.size() != NumericFormats.size()) FFormatClass.assign(NumericFormats.size(), 0);
  Byte& c = FFormatClass[static_cast<size_t>(numberFormat)];
  if (c == 0) {
    const String lower = LowerCase(NumericFormats[static_cast<size_t>(numberFormat)]);
    // Elapsed is tested before date because StringIsElapsedTimeFormat only accepts formats that
    // are already dates.
    c = StringIsElapsedTimeFormat(lower) ? 4
        : StringIsDateTimeFormat(lower)  ? 1
        : lower.find(u'%') != String::npos ? 2
                                           : 3;
  }
  return c;
}

void TCustomMSExcel::ForgetFormatClasses() {
  FFormatClass.clear();
  FCellFormatClass.clear();
}

// The cache grows to fit the index; a slot of 0 is computed once through ClassFromFormats.
Byte TCustomMSExcel::CellFormatClass(Integer formatIndex) {
  const size_t at = static_cast<size_t>(formatIndex);
  if (at >= FCellFormatClass.size()) FCellFormatClass.resize(at + 1, 0);
  Byte& c = FCellFormatClass[at];
  if (c == 0) c = ClassFromFormats(formatIndex);
  return c;
}

Byte TCustomMSExcel::ClassFromFormats(Integer formatIndex) {
  Byte c = kClassKnown;
  // A negative index or General maps to -1, which FormatClass treats as other, so only the percent
  // test can add a bit.
  const Byte numberClass = FormatClass(NumberFormatOf(formatIndex));
  if (numberClass == 1) c |= kClassDateTime;
  if (numberClass == 4) c |= kClassElapsed;
  if (PercentOfFormat(formatIndex)) c |= kClassPercent;
  return c;
}

Byte TCustomMSExcel::ClassOf(Integer formatIndex) {
  // Only indices 0 to 0xFFFF are cached; any other is worked out on every call.
  if (formatIndex >= 0 && formatIndex <= 0xFFFF) return CellFormatClass(formatIndex);
  return ClassFromFormats(formatIndex);
}

bool TCustomMSExcel::ValueIsDateTime(Integer formatIndex) { return (ClassOf(formatIndex) & kClassDateTime) != 0; }

bool TCustomMSExcel::ValueIsPercent(Integer formatIndex) { return (ClassOf(formatIndex) & kClassPercent) != 0; }

bool TCustomMSExcel::FormatShowsPercent(Integer formatIndex) {
  // A date format with a "%" in it is still a date.
  return (ClassOf(formatIndex) & (kClassDateTime | kClassPercent)) == kClassPercent;
}

bool TCustomMSExcel::ShownText(Integer sheetNo, Integer col, Integer row, String& text) {
  // The base answer wins. Otherwise only numeric, non-boolean stored cells get text: an elapsed
  // format gives a clock text, and a percent format gives the figure text. Anything else returns
  // false.
  if (TSpreadSheetFile::ShownText(sheetNo, col, row, text)) return true;
  if (sheetNo < 0 || sheetNo >= Sheets.Count()) return false;
  const TSMICell* cell = Sheets[sheetNo].Cells.GetCell(col, row);
  if (cell == nullptr || !VarIsNumeric(cell->Value) || cell->Value.VarType() == varBoolean) return false;
  String format;
  if (ElapsedFormatOf(cell->FormatIndex, format)) {
    text = ElapsedTimeText(format, cell->Value.AsDouble());
    return true;
  }
  if (!FormatShowsPercent(cell->FormatIndex)) return false;
  text = PercentFigureText(cell->Value, false);
  return true;
}

bool TCustomMSExcel::PercentOfFormat(Integer formatIndex) {
  // A format that is a date is tested first by the callers; a date format
  // with a "%" in it is still a date.
  const Integer n = NumberFormatOf(formatIndex);
  // The class kept for the format answers without a look at its text,
  // except for a date.
  if (NumberFormatIsPercent(n)) return true;
  return NumberFormatIsDateTime(n) && NumericFormats[static_cast<size_t>(n)].find(u'%') != String::npos;
}

String TCustomMSExcel::GetFormatString(Integer formatIndex) const {
  // Maps a cell format like NumberFormatOf, but keeps 0, so General gives its text; any index out
  // of range gives an empty string.
  Integer n = formatIndex;
  if (formatIndex >= 0 && formatIndex < static_cast<Integer>(Formats.size()))
    n = Formats[static_cast<size_t>(formatIndex)].NumberFormatIndex;
  if (n < 0 || n >= static_cast<Integer>(NumericFormats.size())) return {};
  return NumericFormats[static_cast<size_t>(n)];
}

const smi::TXLSFormat* TCustomMSExcel::GetXLSFormat(Integer index) const {
  if (index < 0 || index >= static_cast<Integer>(Formats.size())) return nullptr;
  return &Formats[static_cast<size_t>(index)];
}

// Any code not listed gives "Unknown error code " followed by the number.
String TCustomMSExcel::GetErrorText(Integer code) {
  switch (code) {
    case 0: return u"#NULL!";
    case 7: return u"#DIV/0!";
    case 15: return u"#VALUE!";
    case 23: return u"#REF!";
    case 29: return u"#NAME?";
    case 36: return u"#NUM!";
    case 42: return u"#N/A";
    default: return u"Unknown error code " + IntToStr(code);
  }
}

// Bit 0 divides by 100. Bit 1 marks a signed integer in the upper 30 bits, and the arithmetic
// shift keeps its sign. Otherwise the upper 30 bits are the high half of a double whose low 32
// bits are zero. Example: 14 gives the integer 3, and 15 gives 0.03.
Variant TCustomMSExcel::RKValue(Cardinal rk) {
  const bool div100 = (rk & 1) != 0;
  if (rk & 2) {
    const Integer n = static_cast<Integer>(rk) >> 2;
    return div100 ? Variant(n / 100.0) : Variant(n);
  }
  const UInt64 bits = UInt64{rk & 0xFFFFFFFCu} << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return Variant(div100 ? d / 100 : d);
}

bool TCustomMSExcel::AskValidPassword() {
  // The handler works on a copy, so what it writes never reaches FPassword.
  String password = FPassword;
  bool cont = true;
  // A handler that keeps asking is called again, up to the limit of every
  // reader: no password is ever accepted.
  for (int tries = 0; OnPassword && cont && tries < kMostPasswordAsks; ++tries) OnPassword(this, password, cont);
  return false;
}

// Always throws after the handler has been asked, so nothing after a call to this runs.
void TCustomMSExcel::RefuseEncrypted() {
  FIsEncrypted = true;
  AskValidPassword();
  throw ESMIUnknownEncryptionException(String(strEUnknownEncryption));
}

namespace {

// Quotes, dollar signs and apostrophes around the parts are skipped, and only capital letters
// count. "$B$3" gives column 1 and row 2, and "AA1" gives 27 - 1 = column 26. No letters gives
// column -1, and no digits gives row -1.
template <class Char>
void ParseCellRefOf(std::basic_string_view<Char> value, Integer& row, Integer& col) {
  size_t i = 0;
  auto skip = [&] {
    while (i < value.size() && (value[i] == '"' || value[i] == '$' || value[i] == '\'')) ++i;
  };
  skip();
  // Column letters: "A" is 0, "AA" 26; none, or more columns than a sheet
  // can have, is -1.
  Int64 number = 0;
  const size_t letters = i;
  while (i < value.size() && value[i] >= 'A' && value[i] <= 'Z') {
    // The value stops growing past 20000, so a long run of letters cannot overflow and yields -1.
    if (number <= 20000) number = number * 26 + (value[i] - 'A' + 1);
    ++i;
  }
  col = i == letters || number > 20000 ? -1 : static_cast<Integer>(number - 1);
  skip();
  number = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    // The row is capped at 2^40 while being read, then clamped to the Integer range.
    number = std::min<Int64>(number * 10 + (value[i] - '0'), Int64{1} << 40);
    ++i;
  }
  row = static_cast<Integer>(std::min<Int64>(number - 1, 2147483647));
}

}  // namespace

void TCustomMSExcel::ParseCellRef(StringView value, Integer& row, Integer& col) { ParseCellRefOf(value, row, col); }

void TCustomMSExcel::ParseCellRef(std::string_view value, Integer& row, Integer& col) {
  ParseCellRefOf(value, row, col);
}

// An elapsed format keeps the number of days, and a date format converts it through DateSerial.
// Only with scalePercent does a percent format's number pass through PercentFigure, so a formula's
// stored fraction can stay as it is.
void TCustomMSExcel::NumberValue(double number, Integer format, bool scalePercent, Variant& value,
                                 TSMICellType& type) {
  const Byte formatClass = ClassOf(format);
  // A span of time is kept as its number of days: no date system moves it.
  if (formatClass & kClassElapsed) {
    value.SetDouble(number);
    type = ictDecimal;
    return;
  }
  if (formatClass & kClassDateTime) {
    value.SetDateTime(DateSerial(number));
    type = ictDateTime;
    return;
  }
  if (scalePercent && (formatClass & kClassPercent)) number = PercentFigure(number);
  value.SetDouble(number);
  type = ictDecimal;
}

void TCustomMSExcel::DeliverCell(Integer row, Integer col, Integer format, Variant&& value, TAlignment alignment,
                                 TSMICellType type) {
  // Cells with a negative row or column are dropped. The counts keep the highest zero-based index
  // delivered, not the number of rows or columns.
  if (row < 0 || col < 0) return;
  StoreCell(FCurSheet, row, col, format, std::move(value), alignment, type);
  intRowCount = std::max(intRowCount, row);
  intColCount = std::max(intColCount, col);
}
