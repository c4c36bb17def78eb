#pragma once
// Whole files for assertions and fixtures.
#include <string>

namespace velmora {

// The whole file as bytes; empty when it cannot be read.
std::string read_bytes(const std::string& path);

}  // namespace velmora
