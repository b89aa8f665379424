/*
 * Drives office applications through OLE automation and collects what they store.
 * StartOfficeApplication attaches to a running instance or starts one, and CloseOfficeFile later
 * closes the document and quits only an application that was started. TOfficeOutput makes a
 * private temporary folder where the application saves, then Commit copies that file to the
 * target, and the destructor deletes the folder. The other helpers write a picture cell out as a
 * bitmap, keep table column widths and reorder colours.
 */
#include "export/writers/OfficeAutomationSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "export/ExportFiles.h"
#include "export/ExportGraphics.h"
#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Picture.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace SME;

// started tells the caller whether it owns the application: it is false after attaching to a
// running instance and true after creating one.
Variant StartOfficeApplication(const String& progId, bool useCurrentInstance, bool& started) {
  if (useCurrentInstance) {
    try {
      Variant running = GetActiveOleObject(progId);
      started = false;
      return running;
    } catch (const EOleError&) {
      // none runs: a new one is started below
    }
  }
  Variant created = CreateOleObject(progId);
  started = true;
  return created;
}

// The bytes come from the field or, with no field, from the text. When they are no graphic, the
// result is an empty name and height is left unchanged.
String SavePictureFile(TField* field, const String& text, Integer* height) {
  const std::vector<Byte> bytes = field != nullptr ? field->AsBytes() : std::vector<Byte>(text.begin(), text.end());
  TPicture picture;
  try {
    picture = TPicture::FromBytes(std::span<const Byte>(bytes));
  } catch (const EInvalidGraphic&) {
    return String();
  }
  const String name = GetFileNameByGraphic(String(), 0, pkBitmap);
  picture.SaveToFile(name);
  if (height != nullptr) *height = picture.Height();
  return name;
}

// The quit step still runs after a failed close. A close failure is rethrown in preference to a
// quit failure.
void CloseOfficeFile(const std::function<void()>& closeDocument, bool started,
                     const std::function<void()>& quitApplication) {
  std::exception_ptr failure;
  try {
    closeDocument();
  } catch (...) {
    failure = std::current_exception();
  }
  if (started) {
    try {
      quitApplication();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// mkdtemp fills in the six X's and creates the folder. The stored name keeps the target's last
// path part, so "/out/a.doc" becomes "<folder>/a.doc".
TOfficeOutput::TOfficeOutput(const String& target) : FTarget(target) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ZAZXXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw EFCreateError(u"Unable to create temporary file");
  FFolder = pattern;
  const size_t slash = target.rfind(u'/');
  String name = slash == String::npos ? target : target.substr(slash + 1);
  if (name.empty()) name = u"document";
  FStoreName = Utf8ToString(FFolder) + u"/" + name;
}

TOfficeOutput::~TOfficeOutput() {
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

// An empty stored file still produces an empty target.
void TOfficeOutput::Commit() {
  struct stat st;
  if (::stat(FileNameToNative(FStoreName).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EFCreateError(Format(RtlMessages::SFCreateError, {FTarget, u"The application stored no document."}));
  TFileStream stored(FStoreName, fmOpenRead);
  TSafeFileWriter file(FTarget);
  if (stored.Size() > 0) file.Stream().CopyFrom(stored, 0);
  file.Commit();
}

void TOfficeTableShape::SetDimensions(Integer rows, Integer cols) {
  RowCount = rows;
  ColCount = cols;
  ColWidths.assign(static_cast<size_t>(std::max(cols, 0)), 0);
}

// Only the first 64 columns within the dimensions take a positive width, stored times four, so 10
// becomes 40.
void TOfficeTableShape::SetColWidth(Integer column, Integer width) {
  if (width > 0 && column >= 0 && column < 64 && column < static_cast<Integer>(ColWidths.size()))
    ColWidths[static_cast<size_t>(column)] = width * 4;
}

// Swaps the red and blue bytes of ColorToRGB's value, so 0x0000FF becomes 0xFF0000.
Integer OfficeRGB(TColor color) {
  const TColor bgr = ColorToRGB(color);
  return static_cast<Integer>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}
