#pragma once
// Real deflate compression for tests and benchmarks that feed the inflater: raw deflate (no zlib or gzip
// header), as the comment host sends it. Header-only so that the benchmarks, which do not link the test
// support library, can use it too.
#include <zlib.h>

#include <string>
#include <string_view>

namespace velmora {

inline std::string zlib_raw_deflate(std::string_view bytes, int level) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace velmora
