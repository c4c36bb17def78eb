#pragma once
// The files of a transfer on its way: the body goes into "<final name>.part", and what is needed to resume it
// (the server's validator and the announced length) into "<final name>.meta" beside it. Only a complete body
// is renamed to the final name.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

std::string part_file_of(const std::string& path);
std::string part_meta_of(const std::string& path);

// A piece of a part fetched over several connections: bytes [start, end) of the file, done of them written.
struct PartSegment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t done = 0;
};

// The part file's size and modification time (nanoseconds since the epoch); -1 when unknown.
struct PartStamp {
    std::int64_t size = -1;
    std::int64_t modified_ns = -1;
};

struct PartMeta {
    std::string validator;  // the ETag, else the Last-Modified of the answer that started the part
    std::int64_t total = 0; // the whole body's length
    std::vector<PartSegment> segments;  // empty: the part is written from its start, its size is what it holds
    PartStamp stamp;  // the part file as it was, synced, when the counts were recorded
};

// An absent or unreadable file, or one with any line that is not a sound record, gives an empty meta, which
// resumes nothing.
PartMeta load_part_meta(const std::string& path);
// Written through a temporary name, so a crash leaves the old meta or the new one. False when not written.
bool save_part_meta(const std::string& path, const PartMeta& meta);

PartStamp stamp_of(int fd);
// The stamp of the part file of path, never through a link; unknown when there is none.
PartStamp part_stamp(const std::string& path);
// The bytes of the part file the meta vouches for, or -1: the part must be the one the meta recorded, last
// written when it was recorded or within a moment after (a process killed between two records). A segmented
// part keeps its preallocated size; a part of one connection only grows, so one of the recorded size that was
// written since was rewritten in place. A meta without a record (an earlier version's) vouches for nothing.
std::int64_t recorded_length(const std::string& path, const PartMeta& meta);
// Removes the part file and its meta.
void remove_part(const std::string& path);

// Bytes an unprivileged writer may still put into the file system of the folder; -1 when unknown.
std::int64_t free_bytes(const std::string& folder);

}  // namespace velmora
