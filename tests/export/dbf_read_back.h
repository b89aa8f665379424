// A DBF table and its memo file as the import's reader reads them, for the
// writer's tests, which need none of the import's headers.
#pragma once

#include <string>
#include <vector>

// Each record's values as text (empty for null); raises what the reader
// raises.
std::vector<std::vector<std::string>> ReadDbfBack(const std::string& file);
