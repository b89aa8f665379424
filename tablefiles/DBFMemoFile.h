// The memo file of a dBase or FoxPro table (".dbt", ".fpt" or ".smt"), read
// block by block: the bytes of one memo as the file holds them, in the
// table's code page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/DBFLayout.h"

class TDBFMemoFile {
 public:
  // Opens the memo file `name` of a table of that flavour and memo kind,
  // stamped `tableStamp`, in FoxPro's layout (big-endian header, block
  // headers that count the text alone) or dBase's. A file shorter than its
  // header, or one that carries another table's stamp, is refused
  // (ETableFileError) and not kept open.
  TDBFMemoFile(const String& name, TDBFVersion version, TDBFMemoType memoType, bool foxProLayout, Cardinal tableStamp);
  TDBFMemoFile(const TDBFMemoFile&) = delete;
  TDBFMemoFile& operator=(const TDBFMemoFile&) = delete;
  ~TDBFMemoFile();

  const String& Name() const { return FName; }
  Cardinal BlockSize() const { return FBlockSize; }
  // The first block the file has not given out; 0 when its header says
  // none.
  Cardinal NextBlock() const { return FNextBlock; }
  // The bytes of the memo that begins at `block` (not 0). A block past the
  // end, one the file has not given out or that starts no memo, and a memo
  // the end of the file cuts are refused. None for a dBase IV memo whose
  // length is shorter than its own block header: the reference names no
  // memo.
  std::optional<std::string> Bytes(Cardinal block);
  // Where the memo Bytes read last ends in the file: after its block header
  // and text, or after the end-of-file mark of a dBase III memo. Not kept
  // for a reference that names no memo.
  UInt64 LastMemoEnd() const { return FLastMemoEnd; }
  UInt64 Size() const { return FReader->Size(); }

 private:
  String FName;
  TDBFVersion FVersion;
  TDBFMemoType FMemoType;
  bool FFoxPro;
  TFileStream FStream;
  std::optional<TByteReader> FReader;
  Cardinal FBlockSize = 512;
  Cardinal FNextBlock = 0;
  UInt64 FLastMemoEnd = 0;
};
