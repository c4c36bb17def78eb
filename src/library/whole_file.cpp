#include "library/whole_file.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace velmora {

bool write_whole_file(const std::string& path, std::string_view bytes, bool replace) {
    return write_file_in_pieces(path, [bytes](const PieceWriter& write) { return write(bytes); }, replace);
}

bool write_file_in_pieces(const std::string& path, const std::function<bool(const PieceWriter&)>& fill,
                          bool replace) {
    static std::atomic<unsigned> serial{0};  // only makes temporary names unique
    const std::string temporary = path + ".tmp" + std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const bool filled = fill([&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            return static_cast<bool>(out);
        });
        out.close();
        if (!filled || !out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (!replace) {
        // A link fails when the name is taken, where a rename would replace it.
        const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        std::remove(temporary.c_str());
        return linked;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool read_whole_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    bytes = std::move(content).str();
    return true;
}

}  // namespace velmora
