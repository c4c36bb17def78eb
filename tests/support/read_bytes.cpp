/*
 * Reads and writes whole files in binary mode, so no newline translation touches the bytes.
 */
#include "support/read_bytes.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    // Makes the parent folders before opening the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace velmora
