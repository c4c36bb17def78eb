#include "net/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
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
        } else if (line.starts_with("part=")) {
            const char* end = line.data() + line.size();
            const char* at = std::from_chars(line.data() + 5, end, meta.stamp.size).ptr;
            if (at < end) std::from_chars(at + 1, end, meta.stamp.modified_ns);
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
    // A validator is one header value; a line break in it would forge a second key.
    std::string text = "validator=" + single_line(meta.validator) + "\ntotal=" + std::to_string(meta.total) + "\n";
    if (meta.stamp.size >= 0) {
        text += "part=" + std::to_string(meta.stamp.size) + ' ' + std::to_string(meta.stamp.modified_ns) + "\n";
    }
    for (const PartSegment& s : meta.segments) {
        text += "segment=" + std::to_string(s.start) + ' ' + std::to_string(s.end) + ' ' + std::to_string(s.done) + "\n";
    }
    // Never through a link left under the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return false;
    }
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

PartStamp stamp_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool part_as_recorded(const std::string& path, const PartMeta& meta) {
    // Records come every half second; a part last written longer after its record was changed since.
    constexpr std::int64_t kWritesAfterRecordNs = 2'000'000'000;
    if (meta.stamp.size < 0) return false;
    const int fd = ::open(part_file_of(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const PartStamp now = stamp_of(fd);
    ::close(fd);
    return now.size == meta.stamp.size && now.modified_ns >= meta.stamp.modified_ns &&
           now.modified_ns - meta.stamp.modified_ns <= kWritesAfterRecordNs;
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
