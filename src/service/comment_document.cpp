#include "service/comment_document.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "danmaku_segment.pb.h"
#include "library/danmaku.h"
#include "net/http_fetch.h"

namespace velmora {
namespace {

constexpr std::int64_t kSegmentSeconds = 6 * 60;
// A day of segments: a longer length is not a real part's, and the requests stay bounded.
constexpr int kMostSegments = 24 * 60 * 60 / kSegmentSeconds;

// Text and attribute values of the document stay well-formed: markup characters become references, line
// breaks and tabs character references, other control characters (which XML does not allow) are left out.
void append_escaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;  // start of the run of characters that stand as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: break;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Milliseconds as the XML's seconds with five decimals ("12.34500").
void append_seconds(std::string& out, std::int32_t progress) {
    std::int64_t milliseconds = progress;
    if (milliseconds < 0) {
        out += '-';
        milliseconds = -milliseconds;
    }
    append_number(out, milliseconds / 1000);
    const auto rest = static_cast<int>(milliseconds % 1000);
    out += '.';
    out += static_cast<char>('0' + rest / 100);
    out += static_cast<char>('0' + rest / 10 % 10);
    out += static_cast<char>('0' + rest % 10);
    out += "00";
}

void append_comment(std::string& out, const segment::DanmakuElem& comment) {
    out += "<d p=\"";
    append_seconds(out, comment.progress());
    out += ',';
    append_number(out, comment.mode());
    out += ',';
    append_number(out, comment.fontsize());
    out += ',';
    append_number(out, comment.color());
    out += ',';
    append_number(out, comment.ctime());
    out += ',';
    append_number(out, comment.pool());
    out += ',';
    append_escaped(out, comment.midhash());
    out += ',';
    append_number(out, comment.id());
    out += ',';
    append_number(out, comment.weight());
    out += "\">";
    append_escaped(out, comment.content());
    out += "</d>\n";
}

// One segment's answer: a protobuf reply, empty for a segment without comments. A refusal comes as JSON,
// whose '{' no reply of this message starts with.
bool read_segment(const std::string& bytes, segment::DmSegMobileReply& reply) {
    if (!bytes.empty() && bytes.front() == '{') return false;
    return reply.ParseFromString(bytes);
}

// The segment's answer into body; false when the request failed or was not answered 200.
bool fetch_segment(const ServiceHosts& hosts, const CommentPart& part, int index, const std::string& cookies,
                   std::string& body) {
    std::string url = hosts.api + "/x/v2/dm/web/seg.so?type=1&oid=" + part.cid;
    if (!part.aid.empty()) url += "&pid=" + part.aid;
    url += "&segment_index=" + std::to_string(index);
    std::string jar = cookies;
    int status = 0;
    HttpError error = HttpError::none;
    FetchOptions options;
    options.cookies = jar.empty() ? nullptr : &jar;
    options.extra_headers = page_request_headers(hosts);
    options.status_code = &status;
    options.error = &error;
    body = http_fetch(url, options);
    return error == HttpError::none && status == 200;
}

bool is_number(const std::string& text) {
    return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int segment_count(std::int64_t seconds) {
    if (seconds <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>((seconds + kSegmentSeconds - 1) / kSegmentSeconds, kMostSegments));
}

std::string merge_segments(const std::string* segments, std::size_t count, std::string_view cid) {
    std::string body;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += segments[i].size();
    body.reserve(bytes * 2);  // each comment's fields written out as text take about twice their encoded size
    std::unordered_set<std::int64_t> seen;
    std::int64_t kept = 0;
    segment::DmSegMobileReply reply;
    for (std::size_t i = 0; i < count; ++i) {
        if (!read_segment(segments[i], reply)) return {};
        for (const segment::DanmakuElem& comment : reply.elems()) {
            // A comment the service lists in two segments is one comment; one without an id cannot be matched.
            if (comment.id() != 0 && !seen.insert(comment.id()).second) continue;
            append_comment(body, comment);
            ++kept;
        }
    }
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver><chatid>";
    document += cid;
    document += "</chatid><mission>0</mission><maxlimit>";
    append_number(document, kept);
    document += "</maxlimit><state>0</state><real_name>0</real_name><source>k-v</source>\n";
    document += body;
    document += "</i>";
    return document;
}

std::string fetch_comment_document(const ServiceHosts& hosts, const CommentPart& part, const std::string& cookies,
                                   DanmakuSource source) {
    // The ids become part of addresses: only numbers are sent.
    if (!is_number(part.cid)) return {};
    const CommentPart asked{part.cid, is_number(part.aid) ? part.aid : std::string(), part.seconds};
    const int segments = source == DanmakuSource::segments ? segment_count(part.seconds) : 0;
    if (segments > 0) {
        std::vector<std::string> bodies(static_cast<std::size_t>(segments));
        bool all = true;
        for (int i = 0; i < segments && all; ++i) all = fetch_segment(hosts, asked, i + 1, cookies, bodies[i]);
        if (all) {
            std::string document = merge_segments(bodies.data(), bodies.size(), part.cid);
            if (!document.empty()) return document;
        }
    }
    std::string jar = cookies;
    FetchOptions options;
    options.cookies = jar.empty() ? nullptr : &jar;
    options.extra_headers = page_request_headers(hosts);
    return inflate_raw(http_fetch(hosts.comment + "/" + part.cid + ".xml", options));
}

}  // namespace velmora
