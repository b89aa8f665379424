#include "import/readers/MSExcelObjects.h"

#include <algorithm>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/MSExcelBase.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/win/CompoundFile.h"

namespace smi {

String TXLNoteSharedObject::Text() const { return Utf16LEText(std::span<const Byte>(Data)); }

void TXLNoteSharedObject::SetText(const String& text) {
  TextLen = static_cast<Word>(std::min<size_t>(text.size(), 0xFFFF));
  std::string bytes;
  AppendUtf16LE(bytes, text);
  Data.assign(bytes.begin(), bytes.end());
}

namespace {

String ColumnLetters(Integer col) {
  String letters;
  for (Integer n = std::max(col, 1); n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (n - 1) % 26));
  return letters;
}

}  // namespace

String TXLSObjectInSheet::Ref() const {
  String ref = ColumnLetters(Range.FirstCol) + IntToStr(Range.FirstRow);
  if (Range.FirstRow != Range.LastRow || Range.FirstCol != Range.LastCol)
    ref += u":" + ColumnLetters(Range.LastCol) + IntToStr(Range.LastRow);
  return ref;
}

Integer TXLSSharedObjects::GetIndexByID(Integer id) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ID == id) return static_cast<Integer>(i);
  return -1;
}

const TXLSObjectInSheet* TXLSObjectsInSheet::FindForSharedObject(const TXLSSharedObject* object) const {
  if (object == nullptr) return nullptr;
  for (const TXLSObjectInSheet& anchor : FItems)
    if (anchor.SharedIndex == object->ID) return &anchor;
  return nullptr;
}

}  // namespace smi

namespace {

// A VBA project larger than these is damage, not source.
constexpr size_t kMaxVBASource = 16u << 20;  // bytes of one decompressed stream
constexpr size_t kMaxVBAModules = 4096;
// All modules' source as it is kept (two bytes a character): no more than
// the largest value any reader keeps.
constexpr size_t kMaxVBAProject = kMaxValueBytes;

[[noreturn]] void RaiseDamagedVBA(StringView what) {
  throw ESMIFileFormatException(String(strEInvalidFileFormat) + u" (the VBA project's " + String(what) + u")");
}

[[noreturn]] void RaiseShortVBA(const TByteReader&, size_t) { RaiseDamagedVBA(u"records are shorter than their fields"); }

}  // namespace

// The VBA compression: a signature byte 1, then chunks of up to 4096
// decompressed bytes, each a 16-bit header (size less 3 in the low 12
// bits, 3 in the next three, bit 15 set when compressed) and then either
// 4096 raw bytes or groups of a flag byte and eight tokens: a literal byte
// for a clear flag bit, a 16-bit copy token for a set one, whose split
// between offset and length bits grows with the position in the chunk.
std::string DecompressVBA(TByteReader& in) {
  if (in.AtEnd() || in.U8() != 1) RaiseDamagedVBA(u"compressed data has no signature");
  std::string out;
  {
    // Each chunk gives at most 4096 bytes: their count, read from their
    // headers, sizes the source once, where growing it by doubling held
    // twice its size.
    const UInt64 start = in.Position();
    size_t chunks = 0;
    while (in.Remaining() >= 2 && chunks * 4096 < kMaxVBASource) {
      const size_t size = static_cast<size_t>(in.U16() & 0x0FFF) + 3;
      in.Skip(std::min<UInt64>(size - 2, in.Remaining()));
      ++chunks;
    }
    in.Seek(start);
    out.reserve(chunks * 4096);
  }
  while (in.Remaining() >= 2) {
    const Word header = in.U16();
    const size_t size = static_cast<size_t>(header & 0x0FFF) + 3;
    if (((header >> 12) & 7) != 3) RaiseDamagedVBA(u"compressed chunk has a damaged header");
    // A token cut short by the chunk's end is damage of the project.
    TByteReader chunk(in.Bytes(static_cast<size_t>(std::min<UInt64>(size - 2, in.Remaining()))), RaiseShortVBA);
    const size_t start = out.size();
    if (out.size() + 4096 > kMaxVBASource) RaiseDamagedVBA(u"source is larger than a project holds");
    if ((header & 0x8000) == 0) {
      // A raw chunk: 4096 bytes as they are (the last may be cut short).
      const auto raw = chunk.Bytes(static_cast<size_t>(std::min<UInt64>(4096, chunk.Remaining())));
      out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
      continue;
    }
    while (!chunk.AtEnd()) {
      const Byte flags = chunk.U8();
      for (int bit = 0; bit < 8 && !chunk.AtEnd(); ++bit) {
        if ((flags & (1 << bit)) == 0) {
          out += static_cast<char>(chunk.U8());
          continue;
        }
        const Word token = chunk.U16();
        const size_t done = out.size() - start;
        unsigned bitCount = 4;
        while ((size_t{1} << bitCount) < done) ++bitCount;
        const Word lengthMask = static_cast<Word>(0xFFFF >> bitCount);
        const size_t length = static_cast<size_t>(token & lengthMask) + 3;
        const size_t offset = static_cast<size_t>(token >> (16 - bitCount)) + 1;
        if (offset > done || done + length > 4096) RaiseDamagedVBA(u"compressed data copies from outside its chunk");
        // Byte by byte: a copy may overlap what it writes.
        for (size_t k = 0; k < length; ++k) out += out[out.size() - offset];
      }
    }
  }
  return out;
}

namespace {

std::string StreamBytes(const TCompoundFile& file, Integer entry) {
  const std::vector<Byte> bytes = file.ReadStream(entry);
  return std::string(bytes.begin(), bytes.end());
}

// One module as the project's "dir" stream gives it.
struct TVBAModule {
  std::string Name, StreamName;
  String UnicodeName;
  Cardinal Offset = 0;
};

}  // namespace

void TCustomMSExcel::ReadVBAProject(const TCompoundFile& file, Integer storage) {
  FVBAProject.clear();
  VBAProjectItems.clear();
  try {
    const Integer project = file.Find(storage, u"PROJECT");
    if (project >= 0 && file.Entry(project).Type == cetStream) {
      // The description is short text; a longer stream is cut at 64 KB.
      std::string text = StreamBytes(file, project);
      if (text.size() > 0xFFFF) text.resize(0xFFFF);
      FVBAProject = std::move(text);
    }
    const Integer vba = file.Find(storage, u"VBA");
    if (vba < 0 || file.Entry(vba).Type != cetStorage) return;
    const Integer dirEntry = file.Find(vba, u"dir");
    if (dirEntry < 0) RaiseDamagedVBA(u"module list is missing");
    const std::vector<Byte> packed = file.ReadStream(dirEntry);
    TByteReader packedReader(packed.data(), packed.size(), RaiseShortVBA);
    const std::string dirBytes = DecompressVBA(packedReader);
    // The records of the dir stream: a 16-bit id, a 32-bit size and the
    // data; the version record alone carries two bytes more than its size.
    TByteReader dir(dirBytes.data(), dirBytes.size(), RaiseShortVBA);
    Integer codePage = 1252;
    Integer moduleCount = -1;  // as the count record gives it
    bool ended = false;
    std::vector<TVBAModule> modules;
    while (!ended && dir.Remaining() >= 6) {
      const Word id = dir.U16();
      const Cardinal size = dir.U32();
      TByteReader data = dir.Sub(id == 0x0009 ? size_t{size} + 2 : size_t{size});
      switch (id) {
        case 0x0010: ended = true; break;  // the end of the list
        case 0x0003: codePage = data.U16(); break;
        case 0x000F: moduleCount = data.U16(); break;
        case 0x0019:  // a module's name: each module begins with it
          if (modules.size() == kMaxVBAModules) RaiseDamagedVBA(u"module list is longer than a project holds");
          modules.emplace_back().Name.assign(reinterpret_cast<const char*>(data.Bytes(size).data()), size);
          break;
        case 0x0047:
          if (!modules.empty()) modules.back().UnicodeName = Utf16LEText(data.Bytes(size));
          break;
        case 0x001A:
          if (!modules.empty())
            modules.back().StreamName.assign(reinterpret_cast<const char*>(data.Bytes(size).data()), size);
          break;
        case 0x0031:
          if (!modules.empty()) modules.back().Offset = data.U32();
          break;
        default: break;
      }
    }
    // A list cut short reads as a project of fewer modules, or none: only
    // its end record and its count say it is whole.
    if (!ended) RaiseDamagedVBA(u"module list ends before its end record");
    if (moduleCount < 0) RaiseDamagedVBA(u"module list has no count of its modules");
    if (static_cast<size_t>(moduleCount) != modules.size())
      RaiseDamagedVBA(Format(u"module list names %d modules where its count says %d",
                             {static_cast<Int64>(modules.size()), Int64{moduleCount}}));
    auto text = [codePage](const std::string& bytes) {
      try {
        return CodePageToString(bytes, codePage);
      } catch (const Exception&) {
        return AnsiToString(bytes);  // a code page the system lacks
      }
    };
    size_t kept = 0;  // bytes of source kept so far
    for (const TVBAModule& module : modules) {
      TVBAProjectItem item;
      item.ModuleName = text(module.Name);
      item.ModuleID = module.UnicodeName;
      item.Entry = text(module.StreamName);
      item.Offset = module.Offset;
      const Integer stream = file.Find(vba, item.Entry);
      if (stream < 0 || file.Entry(stream).Type != cetStream) RaiseDamagedVBA(u"module stream is missing");
      {
        const std::vector<Byte> bytes = file.ReadStream(stream);
        if (module.Offset > bytes.size()) RaiseDamagedVBA(u"module source lies past its stream");
        TByteReader source(bytes.data() + module.Offset, bytes.size() - module.Offset, RaiseShortVBA);
        item.Body = text(DecompressVBA(source));
      }
      kept += item.Body.size() * sizeof(char16_t);
      if (kept > kMaxVBAProject) RaiseDamagedVBA(u"source is larger than a project holds");
      VBAProjectItems.push_back(std::move(item));
    }
  } catch (const ECompoundFileError& error) {
    throw ESMIFileFormatException(String(strEInvalidFileFormat) + u" (" + error.Message() + u")");
  }
}

String TCustomMSExcel::VBAMacroSource() const {
  static constexpr StringView kRule = u"'===================================";
  static constexpr StringView kFrom = u"'  Macro(s) from ";
  size_t size = 0;
  for (const TVBAProjectItem& item : VBAProjectItems)
    if (!item.Body.empty()) size += 2 * kRule.size() + kFrom.size() + item.ModuleName.size() + item.Body.size() + 10;
  String source;
  source.reserve(size);
  for (const TVBAProjectItem& item : VBAProjectItems) {
    if (item.Body.empty()) continue;
    source.append(kRule).append(u"\r\n").append(kFrom).append(item.ModuleName).append(u"\r\n");
    source.append(kRule).append(u"\r\n").append(item.Body).append(u"\r\n\r\n");
  }
  return source;
}
