// What the build makes for the tests (helper programs, driver modules, the
// folders that collect pictures) lies beside the test executables. They find
// it from their own location rather than from an absolute path compiled in,
// so a clone in another folder compiles to the same objects and reuses the
// compiler cache.
#pragma once

#include <filesystem>
#include <string>

inline std::string BesideTestExecutable(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}
