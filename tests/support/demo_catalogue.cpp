/*
 * Builds the JSON and XML answers of a demo video and registers them, with the caller's media
 * bytes, on a FakeService. serve_demo_video builds the details answer once and serves it for both
 * the page and the details request. It then calls serve_demo_part for each part, which serves that
 * part's stream files with ETags, its deflated comment document and the segment handler. Cids
 * count up from first_cid, and segment comment ids are derived from the cid, so the XML from
 * demo_segment_document matches the segments. serve_peer_first_streams separately builds a stream
 * list whose own addresses fail and whose last backups work.
 */
#include "support/demo_catalogue.h"

#include <algorithm>
#include <cstdio>

#include "support/comment_segments.h"
#include "support/video_fixture.h"

namespace velmora {

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            // Control characters are written as escapes, which a JSON string needs.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        // Quote and backslash get a leading backslash, and no other character is escaped.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string demo_details_answer(const DemoVideo& video, const std::string& base) {
    std::string pages;
    for (std::size_t i = 0; i < video.parts.size(); ++i) {
        if (i) pages += ",";
        // Part i gets cid first_cid + i and page i + 1, so two parts from 5001 get cids 5001 and
        // 5002 as pages 1 and 2; first_frame is added only when first_frames is set.
        pages += R"({"cid":)" + std::to_string(video.first_cid + static_cast<long long>(i)) + R"(,"page":)" +
                 std::to_string(i + 1) + R"(,"part":)" + json_text(video.parts[i]) + R"(,"duration":)" +
                 std::to_string(video.seconds) + R"(,"dimension":{"width":64,"height":48,"rotate":0})" +
                 (video.first_frames ? R"(,"first_frame":")" + base + "/pictures/frame-" +
                                           std::to_string(video.first_cid + static_cast<long long>(i)) + R"(.jpg")"
                                     : std::string()) +
                 "}";
    }
    // The video's duration is the number of parts times the seconds of each, so two one-second
    // parts give 2. ugc_season appears only for a nonzero collection, and the top-level cid is the
    // first part's.
    return R"({"code":0,"message":"0","ttl":1,"data":{"bvid":)" + json_text(video.bvid) +
           R"(,"aid":)" + std::to_string(video.aid) + R"(,"videos":)" + std::to_string(video.parts.size()) + R"(,"tid":36,"tname":)" +
           json_text(video.category) + R"(,"copyright":1,"pic":")" + base +
           R"(/pictures/cover.jpg","title":)" + json_text(video.title) +
           R"(,"pubdate":1700000000,"ctime":1700000000,"desc":"一段演示用的视频","duration":)" +
           std::to_string(static_cast<long long>(video.parts.size()) * video.seconds) +
           R"(,"owner":{"mid":321,"name":)" + json_text(video.uploader) + R"(,"face":")" + base +
           R"(/pictures/owner.jpg"},"stat":{"aid":)" + std::to_string(video.aid) + R"(,"view":12,"danmaku":2,"reply":1,"favorite":3,"coin":4,)"
           R"("share":5,"like":6},)" +
           (video.collection == 0 ? std::string()
                                  : R"("ugc_season":{"id":)" + std::to_string(video.collection) +
                                        R"(,"title":"合集","mid":321,"ep_count":3},)") +
           R"("cid":)" +
           std::to_string(video.first_cid) + R"(,"dimension":{"width":64,"height":48,"rotate":0},"pages":[)" +
           pages + "]}}";
}

std::string demo_player_answer(long long cid, const std::vector<DemoViewPoint>& view_points) {
    std::string points;
    for (const DemoViewPoint& point : view_points) {
        if (!points.empty()) points += ",";
        points += R"({"type":2,"from":)" + std::to_string(point.from) + R"(,"to":)" + std::to_string(point.to) +
                  R"(,"content":)" + json_text(point.content) + R"(,"imgUrl":"","logoUrl":"","team_type":"","team_name":""})";
    }
    // Subtitles are always an empty list, and the view points keep the order they were given in.
    return R"({"code":0,"message":"0","ttl":1,"data":{"cid":)" + std::to_string(cid) +
           R"(,"subtitle":{"allow_submit":false,"lan":"","lan_doc":"","subtitles":[]},"view_points":[)" + points +
           "]}}";
}

// A fixed document with two comments, in which only the chatid depends on the cid.
std::string demo_comment_document(long long cid) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver><chatid>" +
           std::to_string(cid) +
           "</chatid><mission>0</mission><maxlimit>3000</maxlimit>"
           "<d p=\"0.20000,1,25,16777215,1700000000,0,a1b2c3d4,1,10\">第一条弹幕</d>"
           "<d p=\"0.50000,5,25,16711680,1700000001,0,a1b2c3d5,2,10\">顶部弹幕</d></i>";
}

namespace {

std::vector<SegmentComment> demo_segment_comments(long long cid) {
    // Ids are cid * 10 + 1 to 3, so cid 5001 gives 50011 to 50013. Progress is in milliseconds,
    // matching the 0.2, 0.5 and 0.8 seconds of demo_segment_document.
    return {{.id = cid * 10 + 1, .progress = 200, .text = "第一条弹幕"},
            {.id = cid * 10 + 2, .progress = 500, .mode = 5, .color = 16711680, .text = "顶部弹幕", .sent = 1700000001,
             .sender = "a1b2c3d5"},
            {.id = cid * 10 + 3, .progress = 800, .text = "完整弹幕"}};
}

}  // namespace

void serve_demo_segments(FakeService& service) {
    service.handle("GET", "/x/v2/dm/web/seg.so", [](const RecordedRequest& request) {
        const std::string index = query_value(request.target, "segment_index");
        const std::string oid = query_value(request.target, "oid");
        FakeService::Answer answer{.content_type = "application/octet-stream"};
        // Only segment 1 of a purely numeric oid shorter than 12 digits holds comments. The length
        // cap keeps stoll and the cid * 10 ids within long long, and every other request gets an
        // empty binary body.
        if (index == "1" && !oid.empty() && oid.size() < 12 && oid.find_first_not_of("0123456789") == std::string::npos)
            answer.body = segment_answer(demo_segment_comments(std::stoll(oid)));
        return answer;
    });
}

std::string demo_segment_document(long long cid) {
    const std::string id = std::to_string(cid);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver><chatid>" + id +
           "</chatid><mission>0</mission><maxlimit>3</maxlimit><state>0</state><real_name>0</real_name>"
           "<source>k-v</source>\n"
           "<d p=\"0.20000,1,25,16777215,1700000000,0,a1b2c3d4," + id + "1,10\">第一条弹幕</d>\n"
           "<d p=\"0.50000,5,25,16711680,1700000001,0,a1b2c3d5," + id + "2,10\">顶部弹幕</d>\n"
           "<d p=\"0.80000,1,25,16777215,1700000000,0,a1b2c3d4," + id + "3,10\">完整弹幕</d>\n</i>";
}

// Stored blocks: valid raw deflate that any inflater reads, without a compressor in the test support.
std::string raw_deflate(const std::string& bytes) {
    std::string out;
    std::size_t at = 0;
    // A do-while loop, so empty input still yields one final stored block of length 0.
    do {
        // A stored block carries at most 65535 bytes, so 70000 bytes become a non-final block of
        // 65535 and a final block of 4465.
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 65535);
        const bool last = at + length == bytes.size();
        out.push_back(last ? '\x01' : '\x00');  // BFINAL, BTYPE 00 (stored); the rest of the byte is padding
        // LEN is written in little-endian order, followed by NLEN, its ones' complement, which
        // inflaters check against it.
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(bytes, at, length);
        at += length;
    } while (at < bytes.size());
    return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> demo_stream_files(const DemoMedia& media) {
    // An empty optional coding falls back to the plain picture or sound, so every listed file has
    // bytes.
    const std::string& hevc = media.hevc.empty() ? media.picture : media.hevc;
    const std::string& av1 = media.av1.empty() ? media.picture : media.av1;
    const std::string& dolby = media.dolby.empty() ? media.sound : media.dolby;
    return {
        {"-120-hev.m4s", hevc, "video/mp4"},         {"-80-avc.m4s", media.picture, "video/mp4"},
        {"-80-hev.m4s", hevc, "video/mp4"},          {"-80-av1.m4s", av1, "video/mp4"},
        {"-64-avc.m4s", media.picture, "video/mp4"}, {"-32-av1.m4s", av1, "video/mp4"},
        {"-30280.m4s", media.sound, "audio/mp4"},    {"-30232.m4s", media.sound, "audio/mp4"},
        {"-30216.m4s", media.sound, "audio/mp4"},    {"-30250.m4s", dolby, "audio/mp4"},
        {"-single.mp4", media.single, "video/mp4"},
    };
}

std::string serve_demo_video(VideoFixture& fixture, FakeService& service, const DemoVideo& video,
                             const DemoMedia& media) {
    const std::string details = demo_details_answer(video, service.base_url());
    // The one details answer serves both the page and the details request, and the stream lists
    // and pictures are served once for the whole video.
    fixture.serve_page(video.bvid, details);
    fixture.serve_details(video.bvid, details);
    fixture.serve_stream_lists();
    fixture.serve_pictures();
    for (std::size_t i = 0; i < video.parts.size(); ++i) {
        const long long cid = video.first_cid + static_cast<long long>(i);
        serve_demo_part(service, cid, media);
        if (video.first_frames) {
            // Each first frame reuses the cover's bytes.
            service.answer("GET", "/pictures/frame-" + std::to_string(cid) + ".jpg",
                           {.body = fixture.cover_bytes(), .content_type = "image/jpeg"});
        }
    }
    return details;
}

void serve_demo_part(FakeService& service, long long cid_number, const DemoMedia& media) {
    const std::string cid = std::to_string(cid_number);
    // A validator per file, as a CDN gives one, so that a cut transfer resumes.
    for (const auto& [name, body, type] : demo_stream_files(media)) {
        // The ETag is the quoted cid and file name, which differs for every file of every part.
        service.answer("GET", "/streams/" + cid + name,
                       {.body = body, .content_type = type, .headers = {{"ETag", "\"" + cid + name + "\""}}});
    }
    // The comment document goes under /<cid>.xml, deflated, and the segment handler is registered
    // again for each part.
    service.answer("GET", "/" + cid + ".xml",
                   {.body = raw_deflate(demo_comment_document(cid_number)), .content_type = "text/xml"});
    serve_demo_segments(service);
}

std::string serve_peer_first_streams(FakeService& service, const std::string& picture, const std::string& sound,
                                     const std::string& hires) {
    const std::string base = service.base_url();
    // These are pointers to the caller's strings, so the table copies no media bytes.
    const std::tuple<const char*, const std::string*, const char*> files[] = {
        {"p.m4s", &picture, "video/mp4"}, {"s.m4s", &sound, "audio/mp4"}, {"flac.m4s", &hires, "audio/mp4"}};
    for (const auto& [name, body, type] : files) {
        // Each file is served on three paths: refused, gone, and served with its bytes but no
        // validator.
        service.answer("GET", std::string("/peer/") + name, {.status = 403, .body = "refused"});
        service.answer("GET", std::string("/gone/") + name, {.status = 404, .body = "gone"});
        service.answer("GET", std::string("/cdn/") + name, {.body = *body, .content_type = type});
    }
    const auto stream = [&base](const char* id, const char* name, const char* codecs) {
        const std::string own = base + "/peer/" + name + "?deadline=4102444800";
        // The backups list the gone copy before the working one, so a client that tries them in
        // order meets the 404 first.
        const std::string backups = R"([")" + base + "/gone/" + name + R"(",")" + base + "/cdn/" + name + R"("])";
        // The camel-case and snake-case keys carry the same addresses.
        return std::string(R"({"id":)") + id + R"(,"baseUrl":")" + own + R"(","base_url":")" + own +
               R"(","backupUrl":)" + backups + R"(,"backup_url":)" + backups + R"(,"codecs":")" + codecs + R"("})";
    };
    // The Hi-Res stream sits under flac.audio with id 30251, and dolby is null.
    return R"({"code":0,"message":"0","ttl":1,"data":{"quality":80,"accept_quality":[80],)"
           R"("accept_description":["高清 1080P"],"dash":{"duration":1,"video":[)" +
           stream("80", "p.m4s", "avc1.640032") + R"(],"audio":[)" + stream("30280", "s.m4s", "mp4a.40.2") +
           R"(],"dolby":null,"flac":{"display":true,"audio":)" + stream("30251", "flac.m4s", "fLaC") + "}}}}";
}

}  // namespace velmora
