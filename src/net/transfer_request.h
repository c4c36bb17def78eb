#pragma once
// The pieces of a transfer's request and answer that one connection and several share.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/curl_easy.h"

namespace velmora {

// The first line of the header text is the agent, with or without its "User-Agent:" name (empty: the
// browser's); every further line goes into headers as a header of its own. Returns the agent.
std::string agent_and_headers(std::string_view text, CurlHeaderList& headers);

// The value of the last answer's header, blanks trimmed; empty when it has none.
std::string header_value(CURL* curl, const char* name);

// The last answer's ETag, else its Last-Modified; empty when it has neither.
std::string answer_validator(CURL* curl);
// Whether a ranged answer continues a part: the same whole length, and the same validator when both have one.
bool continues_part(std::int64_t total, const std::string& validator, std::int64_t part_total,
                    const std::string& part_validator);

struct ContentRange {
    std::int64_t first = -1;  // -1: not stated ("bytes */200")
    std::int64_t total = -1;
};
// "bytes 100-199/200" or "bytes */200".
ContentRange parse_content_range(const std::string& text);

}  // namespace velmora
