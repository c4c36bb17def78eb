/*
 * Encodes comments as segment protobuf replies and fakes the segment endpoint, answering each
 * request from per-cid answer lists that serve() fills under a shared mutex.
 */
#include "support/comment_segments.h"

#include "danmaku_segment.pb.h"
#include "support/video_fixture.h"

namespace velmora {

std::string segment_answer(const std::vector<SegmentComment>& comments) {
    segment::DmSegMobileReply reply;
    for (const SegmentComment& comment : comments) {
        segment::DanmakuElem* elem = reply.add_elems();
        elem->set_id(comment.id);
        elem->set_idstr(std::to_string(comment.id));
        elem->set_progress(comment.progress);
        elem->set_mode(comment.mode);
        // Font size and weight are fixed, so only the SegmentComment fields vary between comments.
        elem->set_fontsize(25);
        elem->set_color(comment.color);
        elem->set_midhash(comment.sender);
        elem->set_content(comment.text);
        elem->set_ctime(comment.sent);
        elem->set_weight(10);
    }
    return reply.SerializeAsString();
}

CommentSegments::CommentSegments(FakeService& service) {
    // The handler holds only a weak pointer, so once this object is gone its requests are refused
    // instead of reaching freed state.
    std::weak_ptr<Shared> weak = shared_;
    service.handle("GET", "/x/v2/dm/web/seg.so", [weak](const RecordedRequest& request) {
        FakeService::Answer refused{.body = kSegmentRefusal, .content_type = "application/json; charset=utf-8"};
        const auto shared = weak.lock();
        if (!shared || query_value(request.target, "type") != "1") return refused;
        std::lock_guard lock(shared->mutex);
        const auto found = shared->segments.find(query_value(request.target, "oid"));
        if (found == shared->segments.end()) return refused;
        // Prefixing 0 turns a missing segment_index into 0, which is refused like an unknown cid,
        // while "12" reads as 012, that is 12.
        const std::size_t index = std::stoul("0" + query_value(request.target, "segment_index"));
        if (index == 0) return refused;
        // An index past the list, such as 3 when two segments were served, gets an empty binary
        // body, meaning no comments.
        if (index > found->second.size()) return FakeService::Answer{.content_type = "application/octet-stream"};
        return found->second[index - 1];
    });
}

void CommentSegments::serve(const std::string& cid, std::vector<FakeService::Answer> segments) {
    for (FakeService::Answer& answer : segments) {
        // Answers typed text/plain are sent as binary, so they read as protobuf segments.
        if (answer.content_type == "text/plain") answer.content_type = "application/octet-stream";
    }
    std::lock_guard lock(shared_->mutex);
    shared_->segments[cid] = std::move(segments);
}

}  // namespace velmora
