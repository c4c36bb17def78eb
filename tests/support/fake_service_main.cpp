// A runnable stand-in for the video service: serves a small demo catalogue on 127.0.0.1 with media made by
// ffmpeg at start, and prints the 服务 section that points Velmora at it.
//
//   fake_service [--settings FILE] [--seconds N] [--pace MS] [--form 现行|原始] [--cut 1]
//
// It speaks both forms of the service's interface: the original endpoints, and today's signed ones (it checks
// the WBI signature and answers -352 to a wrong one) with 4K H.265, AV1 and Dolby sound in the stream list.
// --form is the 接口形式 written with --settings and printed (default 现行).
// --settings writes the 服务 section into the settings file (and a demo session cookie when it has none, so
// that picture and sound are fetched apart and joined, and the demo media server when it names none); --seconds sets the length of the demo media (default
// 10);
// --pace waits that many milliseconds before each 16 KiB piece of a stream, so a download can be watched
// (default 100; 0 sends at full speed); --cut 1 breaks every stream off half way on its first request, so the
// retries and the resume can be watched. Each stream request is printed with its Range header.
//
// In today's form it also plays what the real service answers beyond that: every part lists a closed-caption
// and an AI subtitle; the video BV1Pe411c7Hr lists each stream first on a peer host that refuses it, then on
// one where it is gone, and serves it only from the last backup, with Hi-Res (FLAC) sound and a CDN that sends
// no validator; and the video BV1Vc411c7Vv is refused by the risk control with a v_voucher.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/service_settings.h"
#include "pipeline/command.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/login_fixture.h"
#include "support/media_server_fixture.h"
#include "support/read_bytes.h"
#include "support/season_fixture.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace {

using namespace velmora;

constexpr int kDemoSpace = 321;  // the demo uploader's number
constexpr int kDemoFavourites = 9001;
constexpr int kDemoCollection = 7701;  // holds the first two videos; the first is av170001
constexpr int kDemoSeries = 7702;
constexpr const char* kDemoMediaServerKey = "velmora-demo";

constexpr long long kPeerCid = 7401;     // the video whose first addresses refuse
constexpr long long kVoucherCid = 7501;  // the video the risk control refuses

struct Options {
    std::string settings_file;
    int seconds = 10;
    int pace_ms = 100;
    std::string form = kCurrentFormWord;
    bool cut = false;
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--settings") {
            options.settings_file = value;
        } else if (name == "--seconds") {
            options.seconds = std::atoi(value.c_str());
            if (options.seconds < 1 || options.seconds > 600) return false;
        } else if (name == "--form") {
            if (value != kCurrentFormWord && value != kOriginalFormWord) return false;
            options.form = value;
        } else if (name == "--cut") {
            options.cut = value == "1";
        } else if (name == "--pace") {
            options.pace_ms = std::atoi(value.c_str());
            if (options.pace_ms < 0 || options.pace_ms > 10000) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ffmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    const CommandResult result = run_command(arguments);
    if (result.exit_code != 0) std::cerr << result.output;
    return result.started && result.exit_code == 0;
}

// The Hi-Res sound of the peer-host video (FLAC in MP4), made with the rest.
std::string& hires_sound() {
    static std::string bytes;
    return bytes;
}

// A picture-only stream with a moving test pattern and a clock, a sound-only stream, and the two in one file.
DemoMedia make_media(int seconds) {
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-demo-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return {};
    const std::string length = std::to_string(seconds);
    const std::string picture = folder + "/picture.mp4";
    const std::string sound = folder + "/sound.m4a";
    const std::string single = folder + "/single.mp4";
    const std::string hevc = folder + "/hevc.mp4";
    const std::string av1 = folder + "/av1.mp4";
    const std::string dolby = folder + "/dolby.mp4";
    const std::string flac = folder + "/hires.mp4";
    const std::string pattern = "testsrc=size=640x360:rate=25:duration=" + length;
    const bool made =
        ffmpeg({"-f", "lavfi", "-i", pattern, "-c:v", "mpeg4", "-q:v", "4", "-an", picture}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length, "-c:a", "aac", "-vn", sound}) &&
        ffmpeg({"-i", picture, "-i", sound, "-c", "copy", single}) &&
        ffmpeg({"-f", "lavfi", "-i", pattern, "-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1",
                "-an", hevc}) &&
        ffmpeg({"-f", "lavfi", "-i", pattern, "-c:v", "libaom-av1", "-usage", "realtime", "-cpu-used", "8",
                "-an", av1}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=" + length, "-c:a", "eac3", "-vn", dolby}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=550:duration=" + length, "-c:a", "flac", "-strict", "-2", "-vn",
                flac});
    DemoMedia media;
    if (made) {
        media = {read_bytes(picture), read_bytes(sound), read_bytes(single),
                 read_bytes(hevc),    read_bytes(av1),   read_bytes(dolby)};
        hires_sound() = read_bytes(flac);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return media;
}

// The peer-host video's streams, the v_voucher refusal, and every part's subtitles.
void serve_real_answers(FakeService& service, WbiFixture& wbi, const VideoFixture& fixture, const DemoMedia& media,
                        const std::vector<DemoVideo>& videos) {
    const std::string base = service.base_url();
    const FakeService::Handler usual = fixture.current_stream_list();
    const std::string peer_streams = serve_peer_first_streams(service, media.picture, media.sound, hires_sound());
    wbi.serve_signed("/x/player/wbi/playurl", [usual, peer_streams](const RecordedRequest& request) {
        const std::string cid = query_value(request.target, "cid");
        if (cid == std::to_string(kPeerCid)) {
            return FakeService::Answer{.body = peer_streams, .content_type = "application/json"};
        }
        if (cid == std::to_string(kVoucherCid)) {
            return FakeService::Answer{.body = R"({"code":0,"message":"0","ttl":1,"data":{"v_voucher":"voucher_demo"}})",
                                       .content_type = "application/json"};
        }
        return usual(request);
    });

    const std::string host = base.substr(base.find("//"));
    // The first part of the first video has view points, which the merge writes as chapters.
    const DemoVideo& pointed = videos.front();
    const int half = std::max(1, pointed.seconds / 2);
    const std::string pointed_cid = std::to_string(pointed.first_cid);
    const std::string view_points = R"("view_points":[{"type":2,"from":0,"to":)" + std::to_string(half) +
                                    R"(,"content":"开场","imgUrl":"","logoUrl":""},{"type":2,"from":)" +
                                    std::to_string(half) + R"(,"to":)" + std::to_string(2 * half) +
                                    R"(,"content":"正题","imgUrl":"","logoUrl":""}])";
    wbi.serve_signed("/x/player/wbi/v2", [host, pointed_cid, view_points](const RecordedRequest& request) {
        const std::string cid = query_value(request.target, "cid");
        return FakeService::Answer{
            .body = R"({"code":0,"message":"0","ttl":1,"data":{"cid":)" + cid +
                    R"(,"subtitle":{"allow_submit":false,"lan":"","lan_doc":"","subtitles":[)"
                    R"({"id":1,"lan":"zh-CN","lan_doc":"中文（中国）","is_lock":false,"subtitle_url":")" + host +
                    "/bfs/subtitle/" + cid + R"(.json","type":0,"ai_type":0,"ai_status":0},)"
                    R"({"id":2,"lan":"ai-zh","lan_doc":"中文（自动生成）","is_lock":false,"subtitle_url":")" + host +
                    "/bfs/ai_subtitle/" + cid + R"(.json","type":1,"ai_type":0,"ai_status":2}]})" +
                    (cid == pointed_cid ? "," + view_points : std::string()) + "}}",
            .content_type = "application/json"};
    });
    for (const DemoVideo& video : videos) {
        for (std::size_t i = 0; i < video.parts.size(); ++i) {
            const std::string cid = std::to_string(video.first_cid + static_cast<long long>(i));
            service.answer("GET", "/bfs/subtitle/" + cid + ".json",
                           {.body = R"({"body":[{"from":0.5,"to":2.5,"location":2,"content":"演示字幕 )" + cid +
                                    R"("},{"from":3,"to":5,"location":2,"content":"第二句"}]})",
                            .content_type = "application/json"});
            service.answer("GET", "/bfs/ai_subtitle/" + cid + ".json",
                           {.body = R"x({"body":[{"from":0.4,"to":2.4,"content":"演示字幕(自动生成)"}]})x",
                            .content_type = "application/json"});
        }
    }
}

// Every piece of every stream answer waits, so the download list has something to show.
// Streams served in pieces (pace_ms apart) and, when cut, broken off half way the first time each is asked for.
void pace_streams(FakeService& service, const DemoVideo& video, const DemoMedia& media, int pace_ms, bool cut) {
    if (pace_ms == 0 && !cut) return;
    const FakeService::Answer paced{.chunk_size = 16 * 1024, .pause = std::chrono::milliseconds(pace_ms)};
    auto asked = std::make_shared<std::map<std::string, int>>();
    auto asked_mutex = std::make_shared<std::mutex>();
    for (std::size_t i = 0; i < video.parts.size(); ++i) {
        const std::string cid = std::to_string(video.first_cid + static_cast<long long>(i));
        for (const auto& [name, body, type] : demo_stream_files(media)) {
            FakeService::Answer answer = paced;
            answer.body = body;
            answer.content_type = type;
            answer.headers = {{"ETag", "\"" + cid + name + "\""}};  // a validator, so a cut stream resumes
            const std::string path = "/streams/" + cid + name;
            service.handle("GET", path, [answer, cut, path, asked, asked_mutex](const RecordedRequest& request) {
                FakeService::Answer sent = answer;
                std::lock_guard lock(*asked_mutex);
                // What a resume asks for, to be seen on the terminal.
                std::cout << "GET " << path << "  Range: " << request.header("Range") << std::endl;
                if (cut && (*asked)[path]++ == 0) sent.cut_after = sent.body.size() / 2;
                return sent;
            });
            // A size probe must not wait for the pieces of a body it never reads.
            service.answer("HEAD", "/streams/" + cid + name, {.body = body, .content_type = type});
        }
    }
}

bool write_settings(const std::string& file, const std::string& base, const std::string& form) {
    IniFile ini;
    if (!ini.load(file)) return false;
    for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey, kShortLinkKey}) {
        ini.set_value(kServiceSection, key, base);
    }
    ini.set_value(kServiceSection, kApiFormKey, form);
    if (ini.value("编辑框", "编辑框_cookies").value_or("").empty()) {
        ini.set_value("编辑框", "编辑框_cookies", "SESSDATA=velmora-demo");
    }
    // The media server it plays, unless the file names a real one.
    if (ini.value("编辑框", "编辑框_emby_api").value_or("").empty()) {
        ini.set_value("编辑框", "编辑框_emby_url", base + "/");
        ini.set_value("编辑框", "编辑框_emby_api", kDemoMediaServerKey);
    }
    return ini.save(file);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << "usage: fake_service [--settings FILE] [--seconds N] [--pace MS] [--form 现行|原始] [--cut 1]\n";
        return 2;
    }

    // Blocked before the server's threads start, so they inherit the mask and only sigwait below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::cout << "Making the demo media with ffmpeg..." << std::endl;
    const DemoMedia media = make_media(options.seconds);
    if (media.picture.empty()) {
        std::cerr << "ffmpeg could not make the demo media (is ffmpeg installed?)\n";
        return 1;
    }

    FakeService service;
    VideoFixture fixture(service);
    const std::vector<DemoVideo> videos{
        {.bvid = "BV1De411m7Ab",
         .title = "教程 2",
         .category = "知识",
         .uploader = "演示者",
         .parts = {"开场", "正片", "花絮"},
         .first_cid = 5001,
         .seconds = options.seconds,
         .aid = 170001,
         .collection = kDemoCollection,
         .first_frames = true},
        {.bvid = "BV1Si411n7Gl",
         .title = "一段演示",
         .category = "生活",
         .uploader = "演示者",
         .parts = {"一段演示"},
         .first_cid = 6001,
         .seconds = options.seconds},
        // Titles a library must survive: two that clean to one name, one that cleans to nothing, one longer
        // than a file name may be.
        {.bvid = "BV1Ab411c7mD", .title = "A.B", .category = "生活", .parts = {"第一部"}, .first_cid = 7001,
         .seconds = options.seconds},
        {.bvid = "BV1Ab411c7mE", .title = "AB", .category = "生活", .parts = {"第一部"}, .first_cid = 7101,
         .seconds = options.seconds},
        {.bvid = "BV1Dt411c7mF", .title = "..", .category = "生活", .parts = {"点"}, .first_cid = 7201,
         .seconds = options.seconds},
        {.bvid = "BV1Lg411c7mG", .title = [] {
             std::string title;
             for (int i = 0; i < 90; ++i) title += "长";
             return title;
         }(), .category = "生活", .parts = {"长"},
         .first_cid = 7301, .seconds = options.seconds},
        // Today's service only (see serve_real_answers).
        {.bvid = "BV1Pe411c7Hr", .title = "对端地址", .category = "生活", .parts = {"无损"}, .first_cid = kPeerCid,
         .seconds = options.seconds},
        {.bvid = "BV1Vc411c7Vv", .title = "风控", .category = "生活", .parts = {"拒绝"}, .first_cid = kVoucherCid,
         .seconds = options.seconds},
    };
    for (const DemoVideo& video : videos) {
        serve_demo_video(fixture, service, video, media);
        pace_streams(service, video, media, options.pace_ms, options.cut);
    }
    // The uploader's space lists both videos, the newer first; the favourites list holds them in the other order.
    ListingFixture listings(service);
    listings.serve_space(kDemoSpace, {.bvids = {videos[1].bvid, videos[0].bvid}});
    listings.serve_favourites(kDemoFavourites, {.bvids = {videos[0].bvid, videos[1].bvid}});
    listings.serve_collection(kDemoCollection, {.bvids = {videos[1].bvid, videos[0].bvid}});
    listings.serve_series(kDemoSeries, {.bvids = {videos[2].bvid, videos[3].bvid}});
    listings.serve_watch_later({.bvids = {videos[4].bvid}});
    serve_short_link(service, "demo1", service.base_url() + "/video/" + videos[1].bvid + "?share_source=copy");

    // Bangumi and films: a running bangumi season of two episodes (GET /demo/add-episode brings out the next one,
    // for watching a subscription take it), a film, and a season closed to this region.
    SeasonFixture seasons(service);
    auto bangumi = std::make_shared<DemoSeason>(DemoSeason{.episodes = demo_episodes(1, 2)});
    for (DemoEpisode& episode : bangumi->episodes) {
        episode.seconds = options.seconds;
        // The opening and ending marks, which the merge writes as chapters.
        const double tenth = static_cast<double>(options.seconds) / 10;
        episode.clips = {{"CLIP_TYPE_OP", 0, tenth * 2}, {"CLIP_TYPE_ED", tenth * 8, tenth * 10}};
    }
    const DemoSeason film{.season_id = 4502,
                          .media_id = 28220002,
                          .title = "演示电影",
                          .type = 2,
                          .evaluate = "一部演示用的电影",
                          .episodes = {{.ep_id = 340001, .cid = 9201, .aid = 78001, .bvid = "BV1Fm0000001",
                                        .title = "正片", .long_title = "", .seconds = options.seconds}}};
    const DemoSeason closed{.season_id = 4503, .media_id = 28220003, .title = "地区限制", .episodes = demo_episodes(9, 9)};
    for (const DemoSeason& season : {*bangumi, film, closed}) {
        seasons.serve_season(season);
        serve_season_files(service, season, media);
    }
    seasons.refuse_season(closed.season_id, -10403, "抱歉您所在地区不可观看！");
    auto added = std::make_shared<std::mutex>();
    service.handle("GET", "/demo/add-episode", [&seasons, &service, bangumi, added, media, seconds = options.seconds](
                                                   const RecordedRequest&) {
        std::lock_guard lock(*added);
        const int next = static_cast<int>(bangumi->episodes.size()) + 1;
        DemoEpisode episode = demo_episodes(next, next).front();
        episode.seconds = seconds;
        bangumi->episodes.push_back(episode);
        seasons.serve_season(*bangumi);
        serve_season_files(service, *bangumi, media);
        return FakeService::Answer{.body = "ep" + std::to_string(episode.ep_id) + "\n"};
    });

    // The QR login: each code is confirmed on its fourth poll, and the demo session is a known account.
    // Today's signed endpoints: the listing and the stream list refuse a wrong signature with -352.
    WbiFixture wbi(service);
    wbi.serve_signed("/x/space/wbi/arc/search", listings.space_handler());
    serve_real_answers(service, wbi, fixture, media, videos);

    LoginFixture login(service);
    login.confirm_on_poll(4);
    login.accept_session("velmora-demo");

    // The media server's persons: the demo uploader, whose portrait a lookup saves, and one nobody has a
    // portrait of.
    MediaServerFixture media_server(service, kDemoMediaServerKey);
    media_server.serve_persons({{"演示者", "101"}, {"路人", "102"}});
    media_server.accept_images({"101", "102"});
    media_server.accept_refresh();

    const std::string base = service.base_url();
    std::cout << "\nVelmora demo service on " << base << "\n\nVideos:\n";
    for (const DemoVideo& video : videos) {
        std::cout << "  " << video.bvid << "  " << video.title << " (" << video.parts.size() << " part"
                  << (video.parts.size() == 1 ? "" : "s") << ")\n";
    }
    std::cout << "\nIn 下载管理, 解析下载 queues the space " << base << "/" << kDemoSpace << " or the favourites list "
              << base << "/" << kDemoSpace << "/favlist?fid=" << kDemoFavourites << ";\nthe collection " << base
              << "/" << kDemoSpace << "/lists/" << kDemoCollection << "?type=season, the series " << base << "/"
              << kDemoSpace << "/lists/" << kDemoSeries << "?type=series, the watch-later list " << base
              << "/watchlater/#/list, the short link " << base << "/demo1 and av170001 (one a line, several at once).\n"
              << "Bangumi and films: " << base << "/bangumi/play/ss4501 (or ep330001, md28220001), the film " << base
              << "/bangumi/play/ss4502, and ss4503, which this region may not watch; " << base
              << "/demo/add-episode brings out the bangumi's next episode.\n";
    std::cout << "\nPut this section into <home>/配置/Velmora配置.ini (home: $VELMORA_HOME, else "
                 "~/.local/share/velmora):\n\n["
              << kServiceSection << "]\n";
    for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey, kShortLinkKey}) {
        std::cout << key << "=" << base << "\n";
    }
    std::cout << kApiFormKey << "=" << options.form << "\n";
    std::cout
        << "\nWith any text in 编辑框_cookies (登录 page), picture and sound are fetched apart and joined by "
           "ffmpeg;\nwithout, each part comes as one file.\n";
    if (!options.settings_file.empty()) {
        if (write_settings(options.settings_file, base, options.form)) {
            std::cout << "\nWritten into " << options.settings_file << "\n";
        } else {
            std::cerr << "\nCould not write " << options.settings_file << "\n";
        }
    }
    std::cout
        << "\nPaste an identifier into 视频解析, click 解析链接, then 视频下载. On the 登录 page, 获取二维码 shows a code "
           "that\nthe demo service confirms after four polls (velmora-cli login does the same on a terminal).\n"
           "The service also plays a media server: on the emby page put emby_url " << base << " and emby_api "
        << kDemoMediaServerKey << ";\n上传头像 then uploads the demo uploader's portrait (velmora-cli upload-portraits --server "
        << base << " with VELMORA_EMBY_API_KEY=" << kDemoMediaServerKey << ").\n"
           "Ready; Ctrl+C stops the service."
        << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    std::cout << "Stopped after " << service.request_count() << " requests." << std::endl;
    return 0;
}
