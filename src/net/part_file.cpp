/*
 * Keeps a partial download resumable: the body sits in the ".part" file, and load_part_meta and
 * save_part_meta read and write a line-based record of it in the ".meta" file. recorded_length
 * ties the two together by comparing the stamp stored in the record with a fresh stamp of the
 * part, so a resume trusts only the bytes the record vouches for. remove_part drops both files,
 * and free_bytes reports the room left in a folder.
 */
#include "net/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "net/http_text.h"

namespace velmora {

std::string part_file_of(const std::string& path) { return path + ".part"; }
std::string part_meta_of(const std::string& path) { return path + ".meta"; }

namespace {

// Numbers separated by one space, the whole text and nothing else.
bool read_numbers(std::string_view text, std::initializer_list<std::int64_t*> numbers) {
    // Each pointer is filled in turn from text that holds exactly one space between numbers: "5
    // 10" fills two pointers with 5 and 10, while "5  10" fails because from_chars takes no
    // leading blank, and "5 10 " fails because text is left over at the end.
    const char* at = text.data();
    const char* end = text.data() + text.size();
    bool first = true;
    for (std::int64_t* number : numbers) {
        if (!first && (at == end || *at++ != ' ')) return false;
        first = false;
        // from_chars takes a leading minus, so negative numbers parse here and each caller rejects
        // them where they may not occur.
        const auto [next, error] = std::from_chars(at, end, *number);
        if (error != std::errc()) return false;
        at = next;
    }
    return at == end;
}

}  // namespace

PartMeta load_part_meta(const std::string& path) {
    PartMeta meta;
    std::ifstream in(part_meta_of(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view view(line);
        bool sound = true;
        if (view.starts_with("validator=")) {
            // Everything after "validator=" is kept as it stands, including any later "=".
            meta.validator = line.substr(10);
        } else if (view.starts_with("total=")) {
            sound = read_numbers(view.substr(6), {&meta.total}) && meta.total >= 0;
        } else if (view.starts_with("part=")) {
            sound = read_numbers(view.substr(5), {&meta.stamp.size, &meta.stamp.modified_ns}) && meta.stamp.size >= 0;
        } else if (view.starts_with("segment=")) {
            PartSegment segment;
            // A segment with start 0, end 100 and done 100 is sound; done 101, or end equal to
            // start, is not.
            sound = read_numbers(view.substr(8), {&segment.start, &segment.end, &segment.done}) &&
                    segment.start >= 0 && segment.start < segment.end && segment.done >= 0 &&
                    segment.done <= segment.end - segment.start;
            // The segment is pushed even when unsound, but the return just below then discards the
            // whole meta.
            meta.segments.push_back(segment);
        } else {
            sound = false;
        }
        // One bad line makes the whole record unusable: the part starts over rather than leave a hole.
        if (!sound) return {};
    }
    return meta;
}

bool save_part_meta(const std::string& path, const PartMeta& meta) {
    const std::string target = part_meta_of(path);
    // No longer than the meta's own name, so a name the library cut to fit still fits.
    const std::string temporary = path + ".mnew";
    // A validator is one header value; a line break in it would forge a second key.
    std::string text = "validator=" + single_line(meta.validator) + "\ntotal=" + std::to_string(meta.total) + "\n";
    // A negative size means the part was never stamped, so no "part=" line is written and a later
    // load leaves the stamp unknown.
    if (meta.stamp.size >= 0) {
        text += "part=" + std::to_string(meta.stamp.size) + ' ' + std::to_string(meta.stamp.modified_ns) + "\n";
    }
    for (const PartSegment& s : meta.segments) {
        text += "segment=" + std::to_string(s.start) + ' ' + std::to_string(s.end) + ' ' + std::to_string(s.done) + "\n";
    }
    // Never through a link left under the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure, and the temporary file is removed instead of being
    // renamed over a good meta.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename replaces the old meta in one step, so a reader finds either the old record or the
    // new one.
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

PartStamp stamp_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    // If fstat fails, both fields stay -1. Example: 3 s and 250 ns give 3'000'000'250.
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

PartStamp part_stamp(const std::string& path) {
    // O_NOFOLLOW makes open fail on a symbolic link, which then gives an unknown stamp.
    const int fd = ::open(part_file_of(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    const PartStamp stamp = stamp_of(fd);
    ::close(fd);
    return stamp;
}

std::int64_t recorded_length(const std::string& path, const PartMeta& meta) {
    // Records come every half second; a part last written longer after its record was changed since.
    constexpr std::int64_t kWritesAfterRecordNs = 2'000'000'000;
    if (meta.stamp.size < 0) return -1;
    const PartStamp now = part_stamp(path);
    if (now.size < 0) return -1;
    // Example: a record stamped at 10.0 s and a part modified at 11.5 s give since = 1.5e9, inside
    // the window; a part modified at 12.5 s falls outside it and gives -1.
    const std::int64_t since = now.modified_ns - meta.stamp.modified_ns;
    if (since < 0 || since > kWritesAfterRecordNs) return -1;
    // For a single connection, a part smaller than recorded was cut short, and one of equal size
    // with a later time was rewritten in place; a larger part passes, but only the recorded bytes
    // are returned. A segmented part must keep exactly its preallocated size.
    if (meta.segments.empty() ? now.size < meta.stamp.size || (now.size == meta.stamp.size && since != 0)
                              : now.size != meta.stamp.size) {
        return -1;
    }
    return meta.stamp.size;
}

void remove_part(const std::string& path) {
    std::error_code error;
    // Errors are ignored, so a missing file is not a failure.
    std::filesystem::remove(part_file_of(path), error);
    std::filesystem::remove(part_meta_of(path), error);
}

std::int64_t free_bytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    // f_bavail counts the blocks an unprivileged writer may use, and f_frsize is the size of each
    // block in bytes.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace velmora
