// The program's name reaches what it saves: the start-up names the
// application, and the export's and the import's specification files record
// it as the program that saved them ("App=").
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <iterator>

#include "app/ApplicationTitle.h"
#include "export/ExportMonitor.h"
#include "export/ExportSpecification.h"
#include "import/SpecificationFiles.h"
#include "import/WideStrings.h"
#include "import/readers/ImportFromHTML.h"
#include "platform/rtl/Strings.h"
#include "tests/support/temp_folder.h"

namespace application_title_test {

TEST(ApplicationTitle, SpecificationFilesNameTheProgram) {
  const QString previous = QApplication::applicationName();
  InstallApplicationTitle();
  EXPECT_EQ(QApplication::applicationName(), "Folvane");

  TempFolder folder;
  const std::string file = (folder.Path() / "orders.zaz").string();
  TRODirezaMonitor monitor;
  monitor.SaveSpecification(u"orders", Utf8ToString(file), false);
  // The file is UTF-16 text.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::u16string saved;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    saved += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  EXPECT_NE(saved.find(u"\r\nApp=Folvane\r\n"), std::u16string::npos) << StringToUtf8(saved);

  TRADerevuFromHTML import;
  TWideStrings lines;
  import.SaveSpecificationToStringList(lines, u"orders");
  EXPECT_NE(lines.GetText().find(u"App=Folvane"), String::npos) << StringToUtf8(lines.GetText());

  SetZAZAppTitleProc(nullptr);
  SetSpecificationAppTitleProc(nullptr);
  QApplication::setApplicationName(previous);
}

}  // namespace application_title_test
