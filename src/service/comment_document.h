#pragma once
// A part's bullet comments as one document in the comment host's XML form, read from the player's segment
// list (every comment, six minutes a segment) or from the comment host's capped XML.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/service_hosts.h"

namespace velmora {

// Where comments are read from: the segment list (完整(分段)), else the capped XML alone.
enum class DanmakuSource { segments, xml };

// The segments that cover a part of this many seconds (one per six minutes; at least one); 0 when the
// length is unknown.
int segment_count(std::int64_t seconds);

// The merged segments (protobuf DmSegMobileReply answers, in order) as one XML document: every comment once
// (a comment id met again is dropped), in segment order, each as <d p="time,mode,size,colour,sent,pool,
// sender,id,weight">text</d>. Empty when a segment is not such an answer (a JSON refusal, a cut body).
std::string merge_segments(const std::string* segments, std::size_t count, std::string_view cid);

struct CommentPart {
    std::string cid;
    std::string aid;           // empty: not sent
    std::int64_t seconds = 0;  // the part's length; 0 or less: unknown
};

// The part's comment document (UTF-8 XML), asked with the session's cookies. From the segments when the
// source says so and the length is known; when any segment fails, and for the XML source, the comment host's
// raw-deflate XML inflated. Empty when no document came.
std::string fetch_comment_document(const ServiceHosts& hosts, const CommentPart& part, const std::string& cookies,
                                   DanmakuSource source);

}  // namespace velmora
