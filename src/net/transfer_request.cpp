/*
 * Splits request header text into an agent and a curl header list, and reads headers back from the
 * answer to decide whether a ranged answer continues an existing part.
 */
#include "net/transfer_request.h"

#include <charconv>
#include <vector>

#include "foundation/text.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {
std::string agent_and_headers(std::string_view text, CurlHeaderList& headers) {
    const std::vector<std::string> lines = split_text(text, "\n");
    std::string_view first = lines.empty() ? std::string_view() : std::string_view(lines.front());
    if (first.ends_with('\r')) first.remove_suffix(1);
    std::string agent = trim_blanks(first);
    // "User-Agent:" is 11 characters long, so "User-Agent: Foo" leaves "Foo" after trimming.
    if (starts_with_ignore_case(agent, "User-Agent:")) agent = trim_blanks(std::string_view(agent).substr(11));
    for (std::size_t i = 1; i < lines.size(); ++i) headers.add_line(lines[i]);
    return browser_agent(agent);
}

std::string header_value(CURL* c, const char* name) {
    curl_header* header = nullptr;
    // Index 0 together with request -1 asks curl for the first header of that name in the answer
    // to the last request.
    if (curl_easy_header(c, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return {};
    return trim_blanks(header->value);
}

std::string answer_validator(CURL* c) {
    std::string validator = header_value(c, "ETag");
    return validator.empty() ? header_value(c, "Last-Modified") : validator;
}

bool continues_part(std::int64_t total, const std::string& validator, std::int64_t part_total,
                    const std::string& part_validator) {
    if (total != part_total) return false;
    // Example: lengths 500 and 500 with validators "a" and "b" give false; when either validator
    // is empty, the length is the only check.
    return part_validator.empty() || validator.empty() || validator == part_validator;
}

ContentRange parse_content_range(const std::string& text) {
    ContentRange range;
    if (!starts_with_ignore_case(text, "bytes ")) return range;
    const std::string_view rest = std::string_view(text).substr(6);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return range;
    const std::string_view span = rest.substr(0, slash);
    const std::string_view length = rest.substr(slash + 1);
    std::from_chars(length.data(), length.data() + length.size(), range.total);
    if (span != "*") std::from_chars(span.data(), span.data() + span.size(), range.first);
    return range;
}

}  // namespace velmora
