// The lines of a program's output that hold anything, in their order.
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}
