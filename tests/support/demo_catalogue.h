#pragma once
// A whole video the download road can fetch from a FakeService: its page and details answer, both stream-list
// forms, the cover, per part the picture, sound and one-file streams and the raw-deflate comment document.
// The media bytes are given by the caller (made with ffmpeg), so the same catalogue serves the end-to-end
// tests and the runnable demo server.
//
//   FakeService service;
//   VideoFixture fixture(service);
//   set_service_hosts(fixture.hosts());
//   serve_demo_video(fixture, service, {.bvid = "BV1De411m7Ab", .parts = {"上", "下"}}, media);
#include <string>
#include <tuple>
#include <vector>

#include "support/fake_service.h"
#include "support/video_fixture.h"

namespace velmora {

struct DemoMedia {
    std::string picture;  // bytes of a picture-only stream
    std::string sound;    // bytes of a sound-only stream
    std::string single;   // bytes of one file holding both
    // Today's codings, served where today's stream list names them; empty: the picture or sound above.
    std::string hevc{};   // H.265 picture
    std::string av1{};    // AV1 picture
    std::string dolby{};  // E-AC-3 sound
};

struct DemoVideo {
    std::string bvid = "BV1De411m7Ab";
    std::string title = "教程 2";
    std::string category = "知识";
    std::string uploader = "演示者";
    std::vector<std::string> parts = {"上", "下"};
    long long first_cid = 5001;  // the parts' cids count up from here
    int seconds = 1;             // length of each part, as the details answer tells it
    long long aid = 880001;
    long long collection = 0;    // the collection (the answer's "ugc_season") it belongs to; 0: none
    // Each page lists its first frame ("first_frame", "/pictures/frame-<cid>.jpg"), served as a picture.
    bool first_frames = false;
};

// The player answer ("/x/player/wbi/v2", code 0) of a part: no subtitles, and the view points given as
// {from, to, content} in seconds, as the service lists them.
struct DemoViewPoint {
    int from = 0;
    int to = 0;
    std::string content;
};
std::string demo_player_answer(long long cid, const std::vector<DemoViewPoint>& view_points);

// The text as a JSON string, quotes and control characters escaped.
std::string json_text(const std::string& text);

// The details answer of the video ("code" 0), with "{{base}}" already replaced by the service's address.
std::string demo_details_answer(const DemoVideo& video, const std::string& base);

// The comment document of a part (UTF-8 XML with two comments), before deflating.
std::string demo_comment_document(long long cid);

// The part's comment segments (one, as a demo part is shorter than six minutes) hold the XML's two comments and
// a third, "完整弹幕", that the capped XML lacks. Serves them for every oid.
void serve_demo_segments(FakeService& service);
// The comment document the program writes from those segments.
std::string demo_segment_document(long long cid);

// The bytes as raw deflate (no zlib or gzip header), as the comment host sends them.
std::string raw_deflate(const std::string& bytes);

// The stream files of a part by the names the stream-list fixtures give them ("-80-avc.m4s" ... for
// "/streams/<cid>-80-avc.m4s"), each with its bytes and type: pictures, sounds and the one file.
std::vector<std::tuple<std::string, std::string, std::string>> demo_stream_files(const DemoMedia& media);

// Serves everything of the video. The stream files are served under the addresses the stream-list fixtures
// name for each cid (demo_stream_files). Returns the details answer.
std::string serve_demo_video(VideoFixture& fixture, FakeService& service, const DemoVideo& video,
                             const DemoMedia& media);

// The stream files, the comment segments and the comment document of one part (cid), as serve_demo_video serves each of its parts.
void serve_demo_part(FakeService& service, long long cid, const DemoMedia& media);

// The streams of today's answers at their worst: each stream's own address is on a peer host that refuses it
// ("/peer/<name>", 403), its first backup is gone ("/gone/<name>", 404), its last backup serves it
// ("/cdn/<name>", no ETag or Last-Modified). Serves the three and returns the stream list (code 0) of one 1080P
// H.264 picture (p.m4s), a plain sound (s.m4s) and a Hi-Res one (flac.m4s).
std::string serve_peer_first_streams(FakeService& service, const std::string& picture, const std::string& sound,
                                     const std::string& hires);

}  // namespace velmora
