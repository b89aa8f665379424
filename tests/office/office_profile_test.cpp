// The profiles the tests hand to LibreOffice: a start with one must skip the
// graphics self-test, which only happens while the seeded version is the
// one installed. A LibreOffice that moves its bootstraprc would make every
// office test slow again without failing one; this test fails instead.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/export/interop.h"
#include "tests/export/run_tool.h"
#include "tests/support/office_profile.h"

namespace {

TEST(OfficeProfile, SeedsTheVersionSofficeReports) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string version = office::InstalledVersion();
  ASSERT_FALSE(version.empty());
  // "LibreOffice 7.4.7.2 40(Build:2)"
  const ToolResult reported = RunTool("soffice --version 2>/dev/null");
  EXPECT_NE(reported.Output.find(" " + version + "."), std::string::npos) << reported.Output;

  const auto folder = std::filesystem::temp_directory_path() / ("office_profile_" + std::to_string(::getpid()));
  EXPECT_EQ(office::ProfileArgument(folder), "-env:UserInstallation=file://" + folder.string());
  const std::string settings = interop::ReadBytes(folder / "user" / "registrymodifications.xcu");
  EXPECT_NE(settings.find("<value>" + version + "</value>"), std::string::npos) << settings;
  std::filesystem::remove_all(folder);
}

}  // namespace
