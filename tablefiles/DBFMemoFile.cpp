#include "tablefiles/DBFMemoFile.h"

#include <algorithm>

#include "platform/rtl/MemoFileStamp.h"
#include "tablefiles/TableFileErrors.h"
#include "tablefiles/TableFileParts.h"

TDBFMemoFile::TDBFMemoFile(const String& name, TDBFVersion version, TDBFMemoType memoType, bool foxProLayout,
                           Cardinal tableStamp)
    : FName(name),
      FVersion(version),
      FMemoType(memoType),
      FFoxPro(foxProLayout),
      FStream(name, fmOpenRead | fmShareDenyNone) {
  try {
    FReader.emplace(FStream);
    FNextBlock = FFoxPro ? FReader->U32BE() : FReader->U32();
    if (FFoxPro) {
      FReader->Seek(6);
      FBlockSize = FReader->U16BE();
    } else {
      FReader->Seek(20);
      FBlockSize = FReader->U16();
      if (FVersion == dBase3Memo && (FBlockSize & 0xFF) != 0) FBlockSize = 512;
    }
    if (FBlockSize == 0) FBlockSize = 512;
  } catch (const Exception&) {
    RaiseDamagedTable(name, u"the memo file is shorter than its header");
  }
  // A kill between the renames of a memo file and its table leaves the old
  // table beside another table's memo file: refused whole, never read as
  // this table's memos.
  if (!MemoFileStamp::Fits(*FReader, MemoFileStamp::DbfMemoAt, tableStamp))
    RaiseForeignMemoFile(name, u"the memo file belongs to another table");
}

TDBFMemoFile::~TDBFMemoFile() = default;

std::optional<std::string> TDBFMemoFile::Bytes(Cardinal block) {
  TByteReader& memo = *FReader;
  const UInt64 offset = UInt64{block} * FBlockSize;
  if (offset >= memo.Size()) RaiseDamagedTable(FName, u"memo block " + IntToStr(Int64{block}) + u" lies past its end");
  // A block the memo file has not given out, or one that does not start a
  // memo, means a memo file that does not belong to this table: refused,
  // never read as another table's texts.
  const String alien = u"memo block " + IntToStr(Int64{block}) + u" does not fit the table";
  if (FNextBlock > 0 && FMemoType != dmSMT && block >= FNextBlock) RaiseDamagedTable(FName, alien);
  memo.Seek(offset);
  std::string bytes;
  const String cut = u"memo block " + IntToStr(Int64{block}) + u" is cut short";
  if (!FFoxPro && DBFFlavour(FVersion).PlainMemoBlocks) {
    // No block header: the text ends at the end-of-file mark. A memo file
    // that ends before the mark has lost the rest of the text.
    for (bool ended = false; !ended;) {
      if (memo.AtEnd()) RaiseDamagedTable(FName, cut);
      const std::span<const Byte> chunk = memo.Bytes(static_cast<size_t>(std::min<UInt64>(512, memo.Remaining())));
      const std::string_view s = AsText(chunk);
      const size_t eof = s.find('\x1A');
      bytes.append(s.substr(0, eof));
      ended = eof != std::string_view::npos;
    }
    FLastMemoEnd = offset + bytes.size() + 1;
  } else {
    if (!memo.Has(8)) RaiseDamagedTable(FName, cut);
    const Cardinal kind = FFoxPro ? memo.U32BE() : memo.U32();
    // FoxPro: 0 a picture, 1 a text, 2 an object; dBase IV: FF FF 08 00.
    if (FMemoType != dmSMT && (FFoxPro ? kind > 2 : kind != 0x0008FFFF)) RaiseDamagedTable(FName, alien);
    UInt64 length = FFoxPro ? memo.U32BE() : memo.U32();
    // dBase IV counts the block header in the length.
    if (!FFoxPro) {
      if (length < 8) return std::nullopt;
      length -= 8;
    }
    if (length > memo.Remaining()) RaiseDamagedTable(FName, cut);
    bytes = memo.Ansi(static_cast<size_t>(length));
    FLastMemoEnd = memo.Position();
  }
  return bytes;
}
