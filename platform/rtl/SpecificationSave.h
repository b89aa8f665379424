// Saving a specification file, the same way for the export and the import:
// the save dialog's choice, the events around the write and the file itself.
#pragma once

#include <functional>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// What the save dialog proposes and, once confirmed, what was chosen.
struct TSaveSpecRequest {
  String Caption;    // also the name label
  String SpecName;   // proposed name in, chosen name out
  String FileLabel;
  String FileName;   // proposed file in, chosen file out
  String Filter;     // for the dialog's file button
};

// Shows the dialog; true when the user confirmed.
using TSaveSpecDialogHandler = std::function<bool(TSaveSpecRequest& request)>;

struct TSpecificationSave {
  String SpecName;
  String FileName;
  // With a dialog (Dialog set), Request is what it proposes.
  TSaveSpecDialogHandler Dialog;
  TSaveSpecRequest Request;
  std::function<void(String& fileName)> BeforeSave;  // may change the file; may be empty
  std::function<void(String& fileName)> AfterSave;   // may be empty
  // Writes the named specification's text.
  std::function<void(TStream& stream, const String& specName)> Write;
};

// Saves a specification. A dialog chooses the name and the file first, and
// a cancelled dialog saves nothing, also when names were given; without a
// name or a file nothing is saved either. The file is UTF-16 with its byte
// order mark, its folder is made when missing, and it is replaced whole or
// not at all.
void SaveSpecificationFile(TSpecificationSave save);

// Where a suite's specifications lie ("import" or "export": each keeps its
// own). The folder of the program file, with a trailing "/"; empty when
// unknown.
String SpecificationProgramFolder();
// The folder the user last saved one of the suite's specifications to
// through the save dialog, with a trailing "/", kept per user (in the
// user's configuration folder); empty when none is known.
String LastSpecificationFolder(StringView suite);
void RememberSpecificationFolder(StringView suite, const String& folder);
// Where the specification list looks and the dialogs start: the given
// folder, else the one the user saved to last, else the program's.
String SpecificationFolder(StringView suite, const String& specificationDir);
