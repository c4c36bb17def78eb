#include "library/whole_file.h"

#include "library/layout.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

bool write_whole_file(const std::string& path, std::string_view bytes, bool replace) {
    return write_file_in_pieces(path, [bytes](const PieceWriter& write) { return write(bytes); }, replace);
}

bool write_file_in_pieces(const std::string& path, const std::function<bool(const PieceWriter&)>& fill,
                          bool replace) {
    static std::atomic<unsigned> serial{0};  // only makes temporary names unique
    const std::string suffix = ".tmp" + std::to_string(serial.fetch_add(1));
    // A name near the file system's limit has no room for the ending: a short hidden name in its folder instead.
    const std::size_t slash = path.rfind('/');
    const std::size_t name_size = path.size() - (slash == std::string::npos ? 0 : slash + 1);
    const std::string temporary = name_size + suffix.size() <= kNameLimit
                                      ? path + suffix
                                      : path.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".velmora" + suffix;
    // A new file of our own: a name that is taken, a link left there included, is never written through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool filled = fill([fd](std::string_view piece) {
        while (!piece.empty()) {
            const ssize_t n = ::write(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            piece.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    });
    if (::close(fd) != 0 || !filled) {
        std::remove(temporary.c_str());
        return false;
    }
    if (!replace) {
        // A link fails when the name is taken, where a rename would replace it.
        const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        std::remove(temporary.c_str());
        return linked;
    }
    // A rename replaces a link under the name itself, never the file it points to.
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
