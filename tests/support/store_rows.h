#pragma once
// The task store's rows as text, read with a connection of the test's own, for assertions.
#include <string>

namespace velmora {

// The rows the query gives, columns joined by "|", one line each; empty when the file cannot be read.
std::string store_rows(const std::string& db_path, const std::string& sql);

}  // namespace velmora
