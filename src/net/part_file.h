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
    PartStamp stamp;  // the part file as it was, synced, when the segments' counts were recorded
};

// An absent or unreadable file gives an empty meta, which resumes nothing.
PartMeta load_part_meta(const std::string& path);
// Written through a temporary name, so a crash leaves the old meta or the new one. False when not written.
bool save_part_meta(const std::string& path, const PartMeta& meta);

PartStamp stamp_of(int fd);
// True when the part file is the one the meta recorded its segments with: of the recorded size, last written
// when they were recorded or within a moment after (a process killed between two records). Only then are the
// segments' counts worth anything; a meta without a record (an earlier version's) vouches for nothing.
bool part_as_recorded(const std::string& path, const PartMeta& meta);
// Removes the part file and its meta.
void remove_part(const std::string& path);

// Bytes an unprivileged writer may still put into the file system of the folder; -1 when unknown.
std::int64_t free_bytes(const std::string& folder);

}  // namespace velmora
