#pragma once
// The player's comment segments as the service sends them: DmSegMobileReply messages built with the message
// the program reads, served at /x/v2/dm/web/seg.so by oid and segment_index.
//
//   CommentSegments segments(service);
//   segments.serve("5001", {{.body = segment_answer({{.id = 1, .progress = 200, .text = "早"}})},
//                           {.body = ""}});  // the second segment holds no comment
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_service.h"

namespace velmora {

struct SegmentComment {
    std::int64_t id = 0;
    std::int32_t progress = 0;  // milliseconds
    std::int32_t mode = 1;
    std::uint32_t color = 16777215;
    std::string text;
    std::int64_t sent = 1700000000;
    std::string sender = "a1b2c3d4";
};

// The comments as one segment's answer (protobuf bytes); no bytes for none, as the service answers.
std::string segment_answer(const std::vector<SegmentComment>& comments);

// A refusal as the endpoint answers one in JSON.
inline constexpr const char* kSegmentRefusal = R"({"code":-101,"message":"账号未登录","ttl":1})";

class CommentSegments {
public:
    explicit CommentSegments(FakeService& service);

    // The answers of the cid's segments 1, 2, ...; a segment past them is answered with no comments. A cid that
    // was never served is refused in JSON.
    void serve(const std::string& cid, std::vector<FakeService::Answer> segments);

private:
    struct Shared {
        std::mutex mutex;
        std::map<std::string, std::vector<FakeService::Answer>> segments;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velmora
