/*
 * Parses HTTP/1.1 requests out of a byte stream into RecordedRequest values and answers header
 * queries on them. feed appends to a buffer and, for each complete request, splits the head into
 * method, target, version and header pairs. It takes the body by chunked decoding or
 * Content-Length, then erases the used bytes. A request whose head or body is still incomplete
 * stays in the buffer until a later feed completes it. Header lookups ignore ASCII case.
 */
#include "support/recorded_request.h"

#include <charconv>
#include <optional>

namespace velmora {

namespace {

// Folds ASCII letters only; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Strips spaces and tabs at both ends; text made only of them becomes empty.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The decoded body and the bytes it took, or nothing while the chunked body is still incomplete.
std::optional<std::pair<std::string, std::size_t>> chunked_body(std::string_view data) {
    std::string body;
    std::size_t at = 0;
    for (;;) {
        const auto line_end = data.find("\r\n", at);
        if (line_end == std::string_view::npos) return std::nullopt;
        std::size_t size = 0;
        // Parses hex digits until the first non-digit, so "1a;ext" gives 26 and the extension is
        // ignored. A line that does not parse leaves 0 and ends the body.
        std::from_chars(data.data() + at, data.data() + line_end, size, 16);
        at = line_end + 2;
        if (size == 0) {
            // Trailer lines, then the blank line.
            for (;;) {
                const auto end = data.find("\r\n", at);
                if (end == std::string_view::npos) return std::nullopt;
                const bool blank = end == at;
                at = end + 2;
                if (blank) return std::make_pair(std::move(body), at);
            }
        }
        // Waits for the chunk data and its closing CRLF.
        if (data.size() < at + size + 2) return std::nullopt;
        body.append(data.substr(at, size));
        // Skips the two bytes after the data without checking them.
        at += size + 2;
    }
}

}  // namespace

// The whole target when it has no '?'.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [have, value] : headers) {
        // First match wins; a missing header and an empty one both give "", and has_header tells
        // them apart.
        if (same_name(have, name)) return value;
    }
    return {};
}

bool RecordedRequest::has_header(std::string_view name) const { return header_count(name) > 0; }

std::size_t RecordedRequest::header_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& entry : headers) {
        if (same_name(entry.first, name)) ++count;
    }
    return count;
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    for (const auto& entry : headers) names.push_back(entry.first);
    return names;
}

std::vector<RecordedRequest> RequestParser::feed(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<RecordedRequest> done;
    // Loops so that several requests sent together come out of one feed.
    for (;;) {
        const auto head_end = buffer_.find("\r\n\r\n");
        if (head_end == std::string::npos) break;
        RecordedRequest request;
        // Keeps the last header's CRLF so every header line below ends in one.
        request.head = buffer_.substr(0, head_end + 2);
        std::string_view rest(request.head);
        const auto first_end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, first_end);
        const auto space1 = line.find(' ');
        const auto space2 = line.rfind(' ');
        request.method = std::string(line.substr(0, space1));
        // "GET /x HTTP/1.1" gives GET, /x and HTTP/1.1. A line with a single space leaves target
        // and version empty.
        if (space1 != std::string_view::npos && space2 > space1) {
            request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
            request.version = std::string(line.substr(space2 + 1));
        }
        for (std::size_t at = first_end + 2; at < rest.size();) {
            const auto end = rest.find("\r\n", at);
            const std::string_view header = rest.substr(at, end - at);
            at = end + 2;
            const auto colon = header.find(':');
            // A line without a colon is kept as a name with an empty value.
            if (colon == std::string_view::npos) {
                request.headers.emplace_back(std::string(header), std::string());
            } else {
                request.headers.emplace_back(std::string(header.substr(0, colon)), trimmed(header.substr(colon + 1)));
            }
        }

        const std::string_view after(std::string_view(buffer_).substr(head_end + 4));
        std::size_t used = 0;
        // Chunked encoding wins over Content-Length.
        if (same_name(request.header("Transfer-Encoding"), "chunked")) {
            auto body = chunked_body(after);
            if (!body) break;
            request.body = std::move(body->first);
            used = body->second;
        } else {
            const std::string length = request.header("Content-Length");
            std::size_t size = 0;
            // A missing or unparsable Content-Length leaves 0, so the body is empty.
            std::from_chars(length.data(), length.data() + length.size(), size);
            // Break leaves the buffer whole, and the head is parsed again on the next feed.
            if (after.size() < size) break;
            request.body = std::string(after.substr(0, size));
            used = size;
        }
        // Drops the head, its blank line and the used body bytes, leaving any following request at
        // the front.
        buffer_.erase(0, head_end + 4 + used);
        done.push_back(std::move(request));
    }
    return done;
}

}  // namespace velmora
