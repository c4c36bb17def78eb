#include "support/read_bytes.h"

#include <fstream>
#include <sstream>

namespace velmora {

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace velmora
