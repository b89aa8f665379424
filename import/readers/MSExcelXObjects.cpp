// The package reader's objects: the cell notes of each sheet (the comments
// part its relationships name) and the VBA project part. Read only when
// ParseItems asks for comments or VBA.
#include <memory>
#include <unordered_map>
#include <vector>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/MSExcelXParts.h"
#include "import/readers/PartCharset.h"
#include "import/readers/ZipArchiveReader.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/win/CompoundFile.h"

using namespace SMI;
using namespace msexcelx;
using smi::TZipArchive;

namespace {

// What a note holds besides its text and author: its object and anchor.
// A part of a few bytes a note can hold millions of them; all the notes of
// a workbook, with their texts and authors, are held within the bound of
// a part's text.
constexpr size_t kNoteCost = 256;
constexpr size_t kMaxNotesBytes = kMaxValueBytes;

}  // namespace

void TMSExcelX::ReadComments(TZipArchive& zip) {
  // The notes of a sheet are in the comments part its own part names among
  // its relationships, so they go to the sheet the cells of that part go
  // to, however the parts are numbered. When no sheet names one, the first
  // sheet takes "xl/comments1.xml" if there is one.
  std::vector<std::string> comments(FSheetParts.size());
  bool named = false;
  for (size_t sheet = 0; sheet < FSheetParts.size(); ++sheet) {
    const std::string& part = FSheetParts[sheet].Path;
    if (zip.GetIndexByFileName(part) < 0) continue;
    for (const TRelationship& item : Relationships(zip, part))
      if (item.Type == u"comments") comments[sheet] = item.Target;
    named = named || !comments[sheet].empty();
  }
  if (!named && !comments.empty()) comments[0] = "xl/comments1.xml";
  // Each part is read once, however many sheets name it; every sheet that
  // names it gets its notes, each copy counted against the bound.
  std::unordered_map<std::string, std::vector<TPartNote>> read;
  size_t held = 0;
  for (size_t sheet = 0; sheet < comments.size(); ++sheet) {
    const std::string& path = comments[sheet];
    if (path.empty()) continue;
    auto found = read.find(path);
    if (found == read.end()) {
      found = read.emplace(path, ReadCommentsXml(zip, path, held)).first;
    } else {
      for (const TPartNote& note : found->second) HoldNote(held, note, path);
    }
    PlaceNotes(found->second, static_cast<Integer>(sheet));
  }
}

void TMSExcelX::HoldNote(size_t& held, const TPartNote& note, const std::string& path) {
  held += kNoteCost + (note.Text.size() + note.Author.size()) * sizeof(char16_t);
  if (held > kMaxNotesBytes)
    throw ESMIFileFormatException(Format(strENotesTooLarge, {Utf8ToString(path), Int64{kMaxNotesBytes >> 20}}));
}

void TMSExcelX::PlaceNotes(const std::vector<TPartNote>& notes, Integer sheet) {
  for (const TPartNote& parsed : notes) {
    auto note = std::make_unique<smi::TXLNoteSharedObject>();
    note->SetText(parsed.Text);
    note->ID = ++FLastObjectID;
    smi::TXLSObjectInSheet& anchor = ObjectsInSheet.Add();
    anchor.SheetIndex = sheet;
    anchor.SharedIndex = note->ID;
    anchor.Author = parsed.Author;
    anchor.Range.FirstRow = anchor.Range.LastRow = parsed.Row + 1;
    anchor.Range.FirstCol = anchor.Range.LastCol = parsed.Col + 1;
    anchor.Offset = TSMRange{0, 0, 0, 0};
    SharedObjects.Add(std::move(note));
  }
}

std::vector<TMSExcelX::TPartNote> TMSExcelX::ReadCommentsXml(TZipArchive& zip, const std::string& path,
                                                             size_t& held) {
  std::vector<TPartNote> notes;
  const Integer index = zip.GetIndexByFileName(path);
  if (index < 0) return notes;
  auto entry = zip.OpenEntry(index);
  TXmlTokenizer xml(Utf8PartSource([&entry](char* buffer, size_t count) { return entry->Read(buffer, count); }, path));
  std::vector<String> authors;
  std::vector<std::string> open;  // the names of the elements open
  std::string ref, author, text, piece;
  // A note for each comment: its text as UTF-16, its cell and author; what
  // is kept counts against the bound before it is kept.
  auto addNote = [&]() {
    TPartNote note;
    note.Text = TextOf(text);
    const Integer authorId = IntOf(author, -1);
    note.Author = authorId >= 0 && authorId < static_cast<Integer>(authors.size())
                      ? authors[static_cast<size_t>(authorId)]
                      : Utf8ToString(author);
    HoldNote(held, note, path);
    ParseCellRef(std::string_view(ref), note.Row, note.Col);
    notes.push_back(std::move(note));
  };
  for (TXmlTokenizer::TToken token; (token = xml.Next()) != TXmlTokenizer::tkEnd;) {
    if (token == TXmlTokenizer::tkText) continue;
    if (token == TXmlTokenizer::tkEndTag) {
      if (open.empty()) continue;
      if (open.back() == "comment") addNote();
      open.pop_back();
      continue;
    }
    const std::string_view name = LocalName(xml.Name());
    const std::string_view parent = open.empty() ? std::string_view() : std::string_view(open.back());
    if (name == "author" && parent == "authors") {
      piece.clear();
      CollectText(xml, piece);
      authors.push_back(TextOf(piece));
      HoldNote(held, TPartNote{{}, authors.back()}, path);
      continue;
    }
    if (name == "t" && (parent == "text" || parent == "r")) {
      CollectText(xml, text);
      CheckTextSize(text.size());
      continue;
    }
    if (name == "rPr" || name == "rPh" || name == "phoneticPr") {
      if (!xml.SelfClosing()) SkipElement(xml);
      continue;
    }
    if (name == "comment") {
      std::string_view value;
      ref = xml.Attribute("ref", value) ? std::string(value) : std::string();
      author = xml.Attribute("authorId", value) ? std::string(value) : std::string();
      text.clear();
      if (xml.SelfClosing()) addNote();
    }
    if (xml.SelfClosing()) continue;
    if (open.size() >= static_cast<size_t>(TSMXMLEngine::MaxDepth)) RaisePartCut(path);
    open.emplace_back(name);
  }
  // Whatever the parse left unread is still checked (size and checksum).
  DrainEntry(*entry);
  return notes;
}

void TMSExcelX::ReadVBAPart(TZipArchive& zip) {
  const Integer index = zip.GetIndexByFileName("xl/vbaProject.bin");
  if (index < 0) return;
  // The project is itself a compound file.
  if (zip.Entry(index).UncompressedSize > kMaxValueBytes)
    throw ESMIFileFormatException(Format(strEPartTooLarge, {u"xl/vbaProject.bin", Int64{kMaxValueBytes >> 20}}));
  TCompoundFile file;
  try {
    file.LoadFromBytes(zip.GetUncompressed(index));
  } catch (const ECompoundFileError& error) {
    throw ESMIFileFormatException(String(strEInvalidFileFormat) + u" (" + error.Message() + u")");
  }
  ReadVBAProject(file, TCompoundFile::Root);
}