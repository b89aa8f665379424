// What the Excel readers keep besides values, when asked: pictures and cell
// notes (shared objects) with the anchors that place them on a sheet, and
// the modules of a workbook's VBA project.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/readers/SpreadSheetFile.h"

namespace smi {

// A picture or a note as the workbook stores it once.
struct TXLSSharedObject {
  virtual ~TXLSSharedObject() = default;
  Integer ID = 0;
  Word ObjectType = 0;
  String Name;
  // A picture's bytes (a PNG, JPEG, or a DIB with a bitmap file header put
  // in front); a note's text as UTF-16 little-endian, two bytes a character.
  std::vector<Byte> Data;
};

struct TXLPictureSharedObject : TXLSSharedObject {};

// A cell note (comment).
struct TXLNoteSharedObject : TXLSSharedObject {
  Word Options = 0;
  Word Rotation = 0;
  Word TextLen = 0;       // characters
  Word FormattingLen = 0;  // bytes
  std::vector<Byte> Formatting;  // the text's formatting runs as stored
  // The text, decoded from Data.
  String Text() const;
  // Data and TextLen from the text.
  void SetText(const String& text);
};

// Where a picture or note sits on a sheet.
struct TXLSObjectInSheet {
  String Author;
  Word ObjectType = 0;
  TSMRange Range;   // 1-based rows and columns of both corners
  TSMRange Offset;  // the offsets within those corner cells
  Integer SharedIndex = -1;  // the ID of its picture or note
  Integer SheetIndex = -1;   // the sheet it is on
  // "B2", or "B2:D5" for a range of more than one cell.
  String Ref() const;
};

class TXLSSharedObjects {
 public:
  // Position of the first object with that ID, or -1.
  Integer GetIndexByID(Integer id) const;
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TXLSSharedObject& operator[](Integer i) const { return *FItems[static_cast<size_t>(i)]; }
  void Add(std::unique_ptr<TXLSSharedObject> object) { FItems.push_back(std::move(object)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSSharedObject>> FItems;
};

class TXLSObjectsInSheet {
 public:
  // The first anchor whose SharedIndex is the object's ID; nullptr for
  // nullptr or none.
  const TXLSObjectInSheet* FindForSharedObject(const TXLSSharedObject* object) const;
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  const TXLSObjectInSheet& operator[](Integer i) const { return FItems[static_cast<size_t>(i)]; }
  TXLSObjectInSheet& At(Integer i) { return FItems[static_cast<size_t>(i)]; }
  TXLSObjectInSheet& Add() { return FItems.emplace_back(); }
  bool Empty() const { return FItems.empty(); }
  TXLSObjectInSheet& Last() { return FItems.back(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TXLSObjectInSheet> FItems;
};

// One module of a VBA project.
struct TVBAProjectItem {
  String Entry;       // the module's stream name
  String ModuleName;
  String ModuleID;
  Cardinal Offset = 0;  // where the compressed source begins in the stream
  String Body;          // the module's source
};

}  // namespace smi

class TByteReader;
// The bytes of a VBA compressed container read from its signature byte on;
// damaged data raises "Invalid file version or file format.".
std::string DecompressVBA(TByteReader& in);
