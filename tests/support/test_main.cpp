// The main of every test executable. Its target says which units it starts
// (compile definitions): TEST_MEMDATA the in-memory table, TEST_IMPORT the
// import, TEST_QT a display-less Qt application, TEST_EDITOR_FORMS the
// import's forms the editor installs, TEST_RUNTIME the runtime library,
// TEST_KSDATABASE the database units (after the runtime), TEST_KSLOOKUP the
// lookup library's core (after the runtime), TEST_CONTROLS the controls
// (inside the Qt application), TEST_KSLOOKUP_WIDGETS the lookup's widgets
// (after the controls).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/rtl/RtlUnit.h"
#ifdef TEST_MEMDATA
#include "table/MemData.h"
#endif
#ifdef TEST_IMPORT
#include "import/ImportUnit.h"
#endif
#ifdef TEST_QT
#include <QApplication>
#endif
#ifdef TEST_RUNTIME
#include "runtime/RuntimeUnit.h"
#endif
#ifdef TEST_KSDATABASE
#include "component/ksdatabase/ksDatabaseUnit.h"
#endif
#ifdef TEST_KSLOOKUP
#include "ksLookup/core/KyLookupCoreUnit.h"
#endif
#ifdef TEST_CONTROLS
#include "controls/ksControlsUnit.h"
#endif
#ifdef TEST_KSLOOKUP_WIDGETS
#include "ksLookup/KyLookupUnit.h"
#endif
#ifdef TEST_EDITOR_FORMS
#include "import/forms/ImportForms.h"
#include "import/forms/VODWizard.h"
#endif

// --all-skipped-exit-code=N: exit with N when every test that ran was
// skipped, so that ctest, which runs a whole suite in one process
// (cmake/TestSuites.cmake), reports such a suite as skipped and not passed.
int TakeAllSkippedExitCode(int& argc, char** argv) {
  static constexpr std::string_view kFlag = "--all-skipped-exit-code=";
  int code = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kFlag))
      code = std::atoi(argv[i] + kFlag.size());
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return code;
}

bool EveryTestRunWasSkipped() {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  return unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 && unit.failed_test_count() == 0;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int allSkippedExitCode = TakeAllSkippedExitCode(argc, argv);
#ifdef TEST_WORKING_DIRECTORY
  // The tests name their fixtures from their suite's folder, as ctest runs
  // them; run from elsewhere they would read nothing where a file was meant
  // (and a test indexing the rows of a missing fixture would crash).
  if (chdir(TEST_WORKING_DIRECTORY) != 0) {
    std::perror(TEST_WORKING_DIRECTORY);
    return 1;
  }
#endif
#ifdef TEST_QT
  // Listing the tests needs no application (and leaves nothing behind).
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  RtlInitialize();
#ifdef TEST_MEMDATA
  MemDataInitialize();
#endif
#ifdef TEST_IMPORT
  ImportInitialize();
  // What the import keeps per user (the folder specifications were saved
  // to) goes to a folder of the run, never to the user's own settings, and
  // goes with the run.
  const char* tmp = std::getenv("TMPDIR");
  const std::string config = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/folvane-test-config-" +
                             std::to_string(static_cast<long>(getpid()));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#endif
#ifdef TEST_RUNTIME
  RuntimeInitialize();
#endif
#ifdef TEST_KSDATABASE
  ksDatabaseInitialize();
#endif
// The controls start the lookup core themselves, as in the editor's main:
// only a program without them starts it alone.
#if defined(TEST_KSLOOKUP) && !defined(TEST_CONTROLS)
  KyLookupCoreInitialize();
#endif
  int result = 0;
  {
#ifdef TEST_QT
    QApplication app(argc, argv);
#endif
#ifdef TEST_EDITOR_FORMS
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    InstallImportForms();
    InstallImportWizardForm();
#endif
#ifdef TEST_CONTROLS
    ControlsInitialize();
#endif
#ifdef TEST_KSLOOKUP_WIDGETS
    KyLookupComboBoxInitialize();
#endif
    result = RUN_ALL_TESTS();
    if (result == 0 && allSkippedExitCode != 0 && EveryTestRunWasSkipped()) result = allSkippedExitCode;
#ifdef TEST_KSLOOKUP_WIDGETS
    KyLookupComboBoxFinalize();
#endif
#ifdef TEST_CONTROLS
    ControlsFinalize();
#endif
  }
#if defined(TEST_KSLOOKUP) && !defined(TEST_CONTROLS)
  KyLookupCoreFinalize();
#endif
#ifdef TEST_KSDATABASE
  ksDatabaseFinalize();
#endif
#ifdef TEST_RUNTIME
  RuntimeFinalize();
#endif
#ifdef TEST_IMPORT
  ImportFinalize();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
#endif
#ifdef TEST_MEMDATA
  MemDataFinalize();
#endif
  RtlFinalize();
  return result;
}
