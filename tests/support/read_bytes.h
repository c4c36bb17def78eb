#pragma once
// Whole files for assertions and fixtures.
#include <string>

namespace velmora {

// The whole file as bytes; empty when it cannot be read.
std::string read_bytes(const std::string& path);
// Writes the bytes as the whole file, making the folders above it first.
void write_bytes(const std::string& path, const std::string& bytes);

}  // namespace velmora
