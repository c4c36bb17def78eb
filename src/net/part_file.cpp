#include "net/part_file.h"

#include <sys/statvfs.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "net/http_text.h"

namespace velmora {

std::string part_file_of(const std::string& path) { return path + ".part"; }
std::string part_meta_of(const std::string& path) { return path + ".meta"; }

PartMeta load_part_meta(const std::string& path) {
    PartMeta meta;
    std::ifstream in(part_meta_of(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("validator=")) {
            meta.validator = line.substr(10);
        } else if (line.starts_with("total=")) {
            std::from_chars(line.data() + 6, line.data() + line.size(), meta.total);
        } else if (line.starts_with("segment=")) {
            PartSegment segment;
            const char* at = line.data() + 8;
            const char* end = line.data() + line.size();
            at = std::from_chars(at, end, segment.start).ptr;
            if (at < end) at = std::from_chars(at + 1, end, segment.end).ptr;
            if (at < end) std::from_chars(at + 1, end, segment.done);
            const bool sound = segment.start >= 0 && segment.start < segment.end && segment.done >= 0 &&
                               segment.done <= segment.end - segment.start;
            // One bad line makes the whole list unusable: the part starts over rather than leave a hole.
            if (!sound) meta.validator.clear();
            meta.segments.push_back(segment);
        }
    }
    return meta;
}

bool save_part_meta(const std::string& path, const PartMeta& meta) {
    const std::string target = part_meta_of(path);
    // No longer than the meta's own name, so a name the library cut to fit still fits.
    const std::string temporary = path + ".mnew";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // A validator is one header value; a line break in it would forge a second key.
        out << "validator=" << single_line(meta.validator) << "\ntotal=" << meta.total << "\n";
        for (const PartSegment& s : meta.segments) out << "segment=" << s.start << ' ' << s.end << ' ' << s.done << "\n";
        out.flush();
        if (!out) {
            std::error_code error;
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    return !error;
}

void remove_part(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(part_file_of(path), error);
    std::filesystem::remove(part_meta_of(path), error);
}

std::int64_t free_bytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace velmora
