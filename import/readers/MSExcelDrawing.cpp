// The XLS reader's pictures and cell notes: the drawing records (the
// drawing group of the workbook, which stores the pictures, and each
// sheet's drawing, which places them and the notes' boxes), the text
// object records that hold a note's text, and the note records that tie a
// note to its cell and author. Read only when ParseItems asks for pictures
// or comments.
#include <algorithm>
#include <optional>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/ContinuedRecords.h"
#include "import/readers/MSExcel.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

namespace msexcel_drawing {

constexpr Word kDrawingGroup = 0x00EB;
constexpr Word kObj = 0x005D;
constexpr Word kNoteObject = 0x19;  // the object kind of a cell note
// A drawing larger than this is damage, not pictures.
constexpr size_t kMaxDrawingBytes = size_t{64} << 20;

// The next record when it is of the type: its data, and the stream moves
// past it; otherwise the stream stays.
std::optional<TByteReader> TakeRecord(TByteReader& stream, Word type) {
  if (stream.Remaining() < 4) return std::nullopt;
  const UInt64 at = stream.Position();
  const Word next = stream.U16();
  const Word length = stream.U16();
  if (next != type || length > stream.Remaining()) {
    stream.Seek(at);
    return std::nullopt;
  }
  return stream.Sub(length);
}

void Append(std::vector<Byte>& to, TByteReader& data) {
  if (to.size() + data.Remaining() > kMaxDrawingBytes)
    throw ESMIExcelException(String(strEInvalidFileFormat) + u" (a drawing is larger than a workbook holds)");
  const auto bytes = data.Bytes(static_cast<size_t>(data.Remaining()));
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// A bitmap file header for a DIB: "BM", the file's size, the offset of the
// pixels (after the header, the info header, its colour masks and colour
// table).
std::vector<Byte> BitmapFile(std::span<const Byte> dib) {
  Cardinal bitsOffset = 14;
  if (dib.size() >= 40) {
    TByteReader info(dib.data(), dib.size());
    const Cardinal headerSize = info.U32();
    info.Seek(14);
    const Word bitCount = info.U16();
    const Cardinal compression = info.U32();
    info.Seek(32);
    Cardinal colors = info.U32();
    if (colors == 0 && bitCount <= 8) colors = Cardinal{1} << bitCount;
    const Cardinal masks = headerSize == 40 && compression == 3 ? 12 : 0;
    bitsOffset += headerSize + masks + std::min<Cardinal>(colors, 256) * 4;
  }
  const Cardinal fileSize = static_cast<Cardinal>(14 + dib.size());
  std::vector<Byte> out = {'B', 'M'};
  for (Cardinal v : {fileSize, Cardinal{0}, bitsOffset})
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<Byte>(v >> (8 * k)));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// The bytes before a picture's own data in its record: one or two 16-byte
// identifiers, then a tag byte (bitmaps) or a 34-byte header (metafiles).
size_t PictureHeaderSize(Word instance) {
  const Word kind = instance & ~1;
  const size_t ids = (instance & 1) ? 32 : 16;
  switch (kind) {
    case 0x3D4: case 0x216: case 0x542: return ids + 34;  // EMF, WMF, PICT
    default: return ids + 1;
  }
}

}  // namespace msexcel_drawing

using namespace msexcel_drawing;

void TMSExcel::ReadDrawing(Word type, TByteReader& data, TByteReader& stream) {
  std::vector<Byte> bytes;
  Append(bytes, data);
  for (;;) {
    std::optional<TByteReader> more = TakeRecord(stream, TContinuedData::kContinue);
    if (!more && type == kDrawingGroup) more = TakeRecord(stream, kDrawingGroup);
    if (!more) break;
    Append(bytes, *more);
  }
  TByteReader art(bytes.data(), bytes.size());
  Word shapeType = 0;
  Integer pictureId = -1;
  while (art.Remaining() >= 8) {
    const Word verInstance = art.U16();
    const Word recType = art.U16();
    const Cardinal length = art.U32();
    if (OnRecord) OnRecord(this, TBIFFRecordHeader{recType, static_cast<Word>(length)}, {});
    if (recType >= 0xF000 && recType <= 0xF004) continue;  // a container: its records follow
    // An atom reaching past the record was cut off: the rest is unread.
    if (length > art.Remaining()) break;
    TByteReader atom = art.Sub(length);
    const Word instance = verInstance >> 4;
    if (recType == 0xF007) {  // a picture of the store
      ++FPictureNumber;
      FLastObjectID = std::max(FLastObjectID, FPictureNumber);
      if (atom.Remaining() > 36) {
        atom.Seek(33);
        const Byte nameLength = atom.U8();
        atom.Seek(36);
        if (atom.Remaining() > nameLength) {
          atom.Skip(nameLength);
          ReadStoredPicture(atom);
        }
      }
    } else if (recType == 0xF00A) {  // a shape
      shapeType = instance;
      pictureId = -1;
    } else if (recType == 0xF00B) {  // the shape's options: its picture
      for (Word i = 0; i < instance && atom.Remaining() >= 6; ++i) {
        const Word id = atom.U16();
        const Cardinal value = atom.U32();
        if ((id & 0x3FFF) == 0x0104) pictureId = static_cast<Integer>(value);
      }
    } else if (recType == 0xF010 && atom.Remaining() >= 18) {  // where it sits
      atom.Skip(2);
      Word corner[8];
      for (Word& v : corner) v = atom.U16();
      smi::TXLSObjectInSheet& anchor = ObjectsInSheet.Add();
      anchor.SheetIndex = FCurSheet;
      anchor.ObjectType = shapeType;
      anchor.Range.FirstCol = corner[0] + 1;
      anchor.Offset.FirstCol = corner[1];
      anchor.Range.FirstRow = corner[2] + 1;
      anchor.Offset.FirstRow = corner[3];
      anchor.Range.LastCol = corner[4] + 1;
      anchor.Offset.LastCol = corner[5];
      anchor.Range.LastRow = corner[6] + 1;
      anchor.Offset.LastRow = corner[7];
      anchor.SharedIndex = pictureId >= 0 ? pictureId : -1;
      FAnchorObjects.push_back({0, 0});
    } else if (recType == 0xF011) {  // client data: the object record follows
      std::optional<TByteReader> obj = TakeRecord(stream, kObj);
      if (obj && obj->Remaining() >= 8 && obj->U16() == 0x15) {
        obj->Skip(2);
        const Word kind = obj->U16();
        const Word id = obj->U16();
        if (!FAnchorObjects.empty()) FAnchorObjects.back() = {id, kind};
      }
    } else if (recType >= 0xF018 && recType <= 0xF117) {
      AddPicture(verInstance, atom);
    }
  }
}

void TMSExcel::ReadStoredPicture(TByteReader& atom) {
  // The store entry's picture record follows its fixed part.
  if (atom.Remaining() < 8) return;
  const Word verInstance = atom.U16();
  const Word recType = atom.U16();
  const Cardinal length = atom.U32();
  if (recType < 0xF018 || recType > 0xF117 || length > atom.Remaining()) return;
  TByteReader blip = atom.Sub(length);
  AddPicture(verInstance, blip);
}

void TMSExcel::AddPicture(Word verInstance, TByteReader& blip) {
  if (!HasParseItem(ipiPictures)) return;
  const Word instance = verInstance >> 4;
  const size_t header = PictureHeaderSize(instance);
  if (blip.Remaining() < header) return;
  blip.Skip(header);
  auto picture = std::make_unique<smi::TXLPictureSharedObject>();
  picture->ID = FPictureNumber;
  picture->ObjectType = static_cast<Word>(instance & ~0x0801);
  const auto bytes = blip.Bytes(static_cast<size_t>(blip.Remaining()));
  if ((instance & ~1) == 0x7A8)
    picture->Data = BitmapFile(bytes);
  else
    picture->Data.assign(bytes.begin(), bytes.end());
  SharedObjects.Add(std::move(picture));
}

void TMSExcel::ReadTextObject(TByteReader& data, TByteReader& stream) {
  if (ObjectsInSheet.Empty()) return;
  // The text of a text box or a control is no note.
  const Word kind = FAnchorObjects.empty() ? 0 : FAnchorObjects.back().Kind;
  if (kind != 0 && kind != kNoteObject) return;
  auto note = std::make_unique<smi::TXLNoteSharedObject>();
  note->Options = data.U16();
  note->Rotation = data.U16();
  data.Skip(6);
  note->TextLen = data.U16();
  note->FormattingLen = data.U16();
  // The text follows in CONTINUE records, each beginning with its own
  // option byte.
  String noteText;
  if (note->TextLen != 0) {
    data.Skip(data.Remaining());
    TContinuedData text(data, stream);
    if (!text.NextPiece()) TContinuedData::Missing();
    const bool wide = (text.U8() & 1) != 0 && IsBIFF8();
    if (IsBIFF8()) {
      text.AppendChars(note->TextLen, wide, noteText, AppendLowBytes);
    } else {
      text.AppendChars(note->TextLen, false, noteText,
                       [this](std::span<const Byte> bytes, String& to) { to += ByteText(bytes); });
    }
  }
  note->SetText(noteText);
  if (note->FormattingLen != 0) {
    std::optional<TByteReader> piece = TakeRecord(stream, TContinuedData::kContinue);
    if (!piece) throw ESMIExcelException(String(strEXLSContinueNotFound));
    const auto runs = piece->Bytes(std::min<size_t>(note->FormattingLen, piece->Remaining()));
    note->Formatting.assign(runs.begin(), runs.end());
  }
  // The box the note shows in is the last shape placed.
  smi::TXLSObjectInSheet& anchor = ObjectsInSheet.Last();
  note->ID = ++FLastObjectID;
  anchor.SharedIndex = note->ID;
  SharedObjects.Add(std::move(note));
}

void TMSExcel::ReadNote(TByteReader& data) {
  // A note's cell and author, for the object that shows it.
  const Word row = data.U16();
  const Word col = data.U16();
  data.Skip(2);
  const Word objectId = data.U16();
  String author;
  if (IsBIFF8()) {
    const Word length = data.U16();
    author = ReadString(data, length);
  }
  for (Integer i = ObjectsInSheet.Count() - 1; i >= 0; --i) {
    smi::TXLSObjectInSheet& anchor = ObjectsInSheet.At(i);
    if (static_cast<size_t>(i) >= FAnchorObjects.size()) continue;
    if (anchor.SheetIndex != FCurSheet || FAnchorObjects[static_cast<size_t>(i)].ID != objectId) continue;
    anchor.Author = author;
    anchor.Range.FirstRow = anchor.Range.LastRow = row + 1;
    anchor.Range.FirstCol = anchor.Range.LastCol = col + 1;
    anchor.Offset = TSMRange{0, 0, 0, 0};
    break;
  }
}
