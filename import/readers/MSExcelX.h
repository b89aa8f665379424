// TMSExcelX: the XLSX reader (Office Open XML packages: .xlsx, .xlsm,
// .xltx, .xltm, .xlax, .xlam) and the XLSB reader (the same package with
// binary record parts: .xlsb, .xltb, .xlab). A package file is read as its
// parts are inflated, and a sheet part is inflated on a thread of its own
// into a pull tokenizer that builds nothing per cell; neither the file nor
// a large sheet ever lives in memory whole. The styles and fonts are read
// in MSExcelXLooks.cpp, the notes and the VBA part in MSExcelXObjects.cpp.
#pragma once

#include <memory>

#include "import/readers/MSExcelBase.h"

namespace smi {
class TZipArchive;
}
using TZipArchiveReader = smi::TZipArchive;
class TSMXMLEngine;
class TSMXMLItem;
class TByteReader;

class TMSExcelX : public TCustomMSExcel {
 public:
  explicit TMSExcelX(TComponent* owner = nullptr);
  ~TMSExcelX() override;
  const char* ClassName() const override { return "TMSExcelX"; }

  // The file check, the version by extension, then the package (or, for a
  // compound file, its "Package" stream; an encrypted one is refused).
  void LoadFromFile(const String& fileName) override;
  // Reads a package from the stream. A stream that is no package, or a
  // package without a workbook, raises "Invalid file version or file
  // format."
  void LoadFromStream(TStream& stream) override;
  void InternalLoadFromOLEStream(TStream& stream) override;
  // With RowsOnDemand, a sheet (XML or binary) is read as far as the rows
  // asked for; its width is its dimension's, or measured by a walk over the
  // whole part that holds no cell when it has none. A cell of a row already
  // handed over (rows out of order) raises an error rather than being lost.
  void LoadRowsThrough(Integer row) override;
  bool RowsToCome() const override { return FRowsOnDemandSheet && (FSheetXml != nullptr || FBinarySheet != nullptr); }

  // True for the binary form's extensions (.xlsb, .xltb, .xlab).
  static bool IsBinaryExtension(const String& fileName);
  // True for every extension this reader takes.
  static bool IsPackageExtension(const String& fileName);

 private:
  // The sheets of the workbook: name and part path.
  struct TSheetPart {
    String Name;
    std::string Path;
  };
  // One relationship of a part: its id, the last segment of its type
  // ("worksheet", "comments") and the path of the part it names.
  struct TRelationship {
    String Id;
    String Type;
    std::string Target;
  };
  // The relationships of the part at `part` ("" for the package's own).
  std::vector<TRelationship> Relationships(TZipArchiveReader& zip, const std::string& part);
  // Forgets the last load's archive and sheet.
  void ResetLoad();
  void LoadBytes(std::vector<Byte> bytes);
  void LoadCompoundFile(std::vector<Byte> bytes);
  // Reads the package; the archive is kept while a sheet is read on demand.
  void ReadArchive(std::unique_ptr<TZipArchiveReader> zip);
  void ReadPackage(TZipArchiveReader& zip);
  void ReadDocProps(TZipArchiveReader& zip);
  // Parses an XML part with the handlers; false when the part is missing.
  bool ParseXmlPart(TZipArchiveReader& zip, const std::string& path, TSMXMLEngine& engine);
  std::vector<TSheetPart> ReadWorkbookXml(TZipArchiveReader& zip, const std::string& workbookPath);
  void ReadSharedStringsXml(TZipArchiveReader& zip, const std::string& path);
  void ReadStylesXml(TZipArchiveReader& zip, const std::string& path);
  void ReadFontProperty(TXLSFont& font, StringView name, StringView attributes);
  void ReadBinaryFont(TByteReader& data);
  // Notes of each sheet (the comments part its relationships name), when
  // ParseItems asks for them; all the notes of a workbook are held within
  // one bound. Then the VBA project.
  // Refuses a workbook two of whose sheets name the same part.
  void RefuseSharedSheetParts(TZipArchiveReader& zip) const;
  void ReadComments(TZipArchiveReader& zip);
  // A note as its part holds it: its text, author and cell.
  struct TPartNote {
    String Text;
    String Author;
    Integer Row = 0;
    Integer Col = 0;
  };
  // The notes of the comments part at path; what they hold counts against
  // held.
  std::vector<TPartNote> ReadCommentsXml(TZipArchiveReader& zip, const std::string& path, size_t& held);
  // Counts a note kept from the part at path against the notes' bound.
  static void HoldNote(size_t& held, const TPartNote& note, const std::string& path);
  // Puts the notes on the sheet, each a note object of its own.
  void PlaceNotes(const std::vector<TPartNote>& notes, Integer sheet);
  void ReadVBAPart(TZipArchiveReader& zip);
  void ReadSheetXml(TZipArchiveReader& zip, const std::string& path);
  // Binary parts.
  class TBinaryPart;
  void ReadBinaryPart(TZipArchiveReader& zip, const std::string& path);
  // Reads the part's records from where it stands; false at its end (its
  // checks run), true when a sheet read on demand pauses between rows.
  bool WalkBinaryPart(TBinaryPart& part);
  // The size the cells of a binary sheet part would give (rows, columns),
  // read through without handing a cell over.
  void MeasureBinarySheet(TZipArchiveReader& zip, const std::string& path, Integer& rows, Integer& columns);
  void ProcessBIFF12Record(Cardinal type, TByteReader& data);

  // One XML sheet part being parsed; it may pause between rows.
  class TSheetXml;

  std::vector<TSheetPart> FSheetParts;
  // While a sheet is read on demand: the archive and the paused parse
  // (declared in this order, so the parse goes first).
  std::unique_ptr<TZipArchiveReader> FZip;
  std::unique_ptr<TSheetXml> FSheetXml;
  std::unique_ptr<TBinaryPart> FBinarySheet;
  // The sheet read on demand frees the rows behind the one asked for.
  bool FRowsOnDemandSheet = false;
  // BIFF12 state.
  Integer CurrentRow = 0;
  // The highest row of a binary sheet the consumer has taken (-1: none);
  // a cell that comes back to it would be lost.
  Integer FHandedOver = -1;
  // The last row of a binary sheet a kept value was read in (-1: none).
  Integer FLastValueRow = -1;
  bool XFInCellXFs = false;
  bool FInSheet = false;
};
