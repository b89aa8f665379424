// The profile folder a test hands to one start of LibreOffice headless.
//
// Each start gets a folder of its own, so tests that run at the same time
// never share one and none touches the user's own profile. What makes a new
// profile slow is not the folder: LibreOffice runs a graphics self-test of
// several seconds on every start whose profile has not recorded the running
// version as its last one, and a headless start never records it. The
// folder is seeded with that one setting, which takes a start from about
// five seconds to one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace office {

namespace fs = std::filesystem;

// The tests that start LibreOffice run in one build only: the other sets
// TESTS_WITHOUT_LIBREOFFICE, and those tests skip as where it is missing.
inline bool LeftOut() { return std::getenv("TESTS_WITHOUT_LIBREOFFICE") != nullptr; }

// The "major.minor" version of the LibreOffice that soffice on PATH starts,
// read from the bootstraprc beside the real program; empty when unknown.
inline std::string InstalledVersion() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / "soffice";
    start = end + 1;
    std::error_code error;
    const fs::path real = fs::canonical(candidate, error);
    if (error) continue;
    std::ifstream rc(real.parent_path() / "bootstraprc");
    for (std::string line; std::getline(rc, line);) {
      // ProductKey=LibreOffice 7.4
      if (line.rfind("ProductKey=", 0) != 0) continue;
      const size_t blank = line.find_last_of(' ');
      return blank == std::string::npos ? std::string() : line.substr(blank + 1);
    }
    return {};
  }
  return {};
}

// Makes `folder` (a path of plain letters, digits and "/._-", as it goes
// into a URL and a shell command unescaped) a fresh profile and returns the
// soffice argument that names it.
inline std::string ProfileArgument(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder / "user");
  static const std::string version = InstalledVersion();
  if (!version.empty()) {
    std::ofstream(folder / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
           "<value>"
        << version << "</value></prop></item>\n</oor:items>\n";
  }
  return "-env:UserInstallation=file://" + fs::absolute(folder).string();
}

}  // namespace office
