// velmora-cli refresh and upload-portraits: the same rules as the window's buttons, every file or person
// named.
#include "cli/library_commands.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "pipeline/command.h"
#include "pipeline/headless_core.h"
#include "support/demo_catalogue.h"
#include "config/settings_file.h"
#include "service/portraits.h"
#include "support/captured_file.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"
#include "support/media_server_fixture.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/zlib_deflate.h"

namespace velmora {
namespace {

// Each test gets a fresh temporary home, fake service, media-server fixture and core. Members are
// built in declaration order, so `home_` exists before the others and is destroyed last. `emby_`
// is declared after `service_`, so the service it wraps already exists.
class LibraryCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings are loaded from the temporary home first, so the update below changes the
        // loaded values and does not replace them.
        core_.load_settings();
        core_.settings.update([this](Settings& s) {
            // Every host and the media server get the one fake base URL, so a single `FakeService`
            // answers each request the commands make.
            s.hosts.comment = service_.base_url();
            s.hosts.api = service_.base_url();
            s.hosts.main_site = service_.base_url();
            s.hosts.requests_per_second = 0;
            s.media_server = service_.base_url();
            // The key matches the one `emby_` is built with. A test that wants a refusal or an
            // environment key overrides it.
            s.media_server_key = "key-3";
        });
    }
    // `UploadPortraitsServerOptionAndKeyFromTheEnvironment` sets this variable. It is unset after
    // every test so it cannot leak into a later test in the same process.
    void TearDown() override { ::unsetenv("VELMORA_EMBY_API_KEY"); }

    TempHome home_;
    FakeService service_;
    MediaServerFixture emby_{service_, "key-3"};
    HeadlessCore core_;
};

// The subtitle's video is read for its part's length, and the part's segments give every comment; the XML
// source gives the capped document alone.
TEST_F(LibraryCommands, RefreshReadsThePartsCommentsFromTheSourceTheSettingsName) {
    VideoFixture fixture(service_);
    const DemoVideo video;  // parts 5001 and 5002
    const std::string details = demo_details_answer(video, service_.base_url());
    fixture.serve_page(video.bvid, details);
    fixture.serve_details(video.bvid, details);
    serve_demo_segments(service_);
    // The XML source is served as raw-deflated bytes. Only the first part's comment document is
    // answered, because only that part has a subtitle file.
    service_.answer("GET", "/5001.xml", {.body = raw_deflate(demo_comment_document(5001)), .content_type = "text/xml"});
    core_.settings.update([&fixture](Settings& s) {
        s.hosts = fixture.hosts();
        // With subtitles off, refresh asks for no subtitle lists, so only comments are fetched for
        // this check.
        s.subtitles = false;
    });
    const std::string folder = home_.path() + "/下载/";
    const std::string ass = folder + "教程/上S1E1.ass";
    // The header line carries the `bid_` and `cid_` values that refresh reads back to know which
    // video and part the file belongs to.
    write_bytes(ass, "Original Script: [bid_" + video.bvid + "],[cid_5001]$\r\n");

    CapturedFile out, err;
    ASSERT_EQ(run_refresh(core_, folder, false, out.get(), err.get()), 0) << err.text();
    EXPECT_NE(read_bytes(ass).find("完整弹幕"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "教程/上S1E1.xml"), demo_segment_document(5001));

    // Only the source changes. The same file is refreshed again, and the segments' marker text
    // must give way to the XML document's first comment.
    core_.settings.update([](Settings& s) { s.danmaku_source = DanmakuSource::xml; });
    CapturedFile again;
    ASSERT_EQ(run_refresh(core_, folder, false, again.get(), err.get()), 0) << err.text();
    EXPECT_EQ(read_bytes(ass).find("完整弹幕"), std::string::npos);
    EXPECT_NE(read_bytes(ass).find("第一条弹幕"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "教程/上S1E1.xml"), demo_comment_document(5001));
}

TEST_F(LibraryCommands, RefreshNamesEveryFileAndFailsWhenOneFailed) {
    const std::string folder = home_.path() + "/下载/";
    const std::string document = "<i><d p=\"1,1,25,16777215,1,0,a,1,1\">新</d></i>";
    // One file has a readable header and one does not. This gives one refreshed and one skipped
    // entry, counted as `[1/2]` and `[2/2]`.
    write_bytes(folder + "a/片S1E1.ass", "Original Script: [bid_BV1a],[cid_5]$\r\n");
    write_bytes(folder + "b/片S1E1.ass", "no header\r\n");
    service_.answer("GET", "/5.xml", {.body = zlib_raw_deflate(document, Z_BEST_COMPRESSION)});
    // The scroll size is a string setting. It comes out as the font size of the `R2L` style line
    // checked below.
    core_.settings.update([](Settings& s) { s.danmaku_scroll_size = "41"; });
    // The part's subtitles are renewed beside it: the one that comes is written, the one that does not is told.
    WbiFixture wbi(service_);
    // The signed player endpoint checks that refresh sends the `bvid` and `cid` taken from the
    // `.ass` header.
    wbi.serve_signed("/x/player/wbi/v2", [](const RecordedRequest& r) {
        EXPECT_EQ(query_value(r.target, "bvid"), "BV1a");
        EXPECT_EQ(query_value(r.target, "cid"), "5");
        return FakeService::Answer{
            .body = R"({"code":0,"data":{"subtitle":{"subtitles":[{"lan":"zh-CN","subtitle_url":"/s/zh.json","type":0},)"
                    R"({"lan":"en-US","subtitle_url":"/s/en.json","type":0}]}}})"};
    });
    // Only the `zh-CN` subtitle is answered. The `en-US` one has no answer, which yields the
    // "无法下载" line.
    service_.answer("GET", "/s/zh.json", {.body = R"({"body":[{"from":1,"to":2,"content":"新字幕"}]})"});
    // An existing subtitle file is overwritten with the freshly converted SRT text.
    write_bytes(folder + "a/片S1E1.zh-CN.srt", "old");

    CapturedFile out;
    CapturedFile err;
    // The exit code stays 0 even though one subtitle and the description failed. The skipped
    // header-less file does not fail the run either.
    EXPECT_EQ(run_refresh(core_, folder, false, out.get(), err.get()), 0) << err.text();
    // The part's description needs its video, which the service does not know.
    EXPECT_EQ(out.text(), "[1/2] 已刷新: " + folder + "a/片S1E1.ass\n    字幕 en-US: 无法下载\n    无法读取视频信息\n"
                          "[2/2] 跳过(没有弹幕标识): " + folder + "b/片S1E1.ass\n共刷新了2部影片弹幕\n");
    EXPECT_EQ(read_bytes(folder + "a/片S1E1.zh-CN.srt"), "1\n00:00:01,000 --> 00:00:02,000\n新字幕\n\n");
    EXPECT_NE(read_bytes(folder + "a/片S1E1.ass").find("Style: R2L,黑体,41,"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "a/片S1E1.xml"), document);

    // When the comment document fails, the exit code becomes 1 and the earlier XML is kept byte
    // for byte.
    service_.answer("GET", "/5.xml", {.status = 503});
    CapturedFile again;
    EXPECT_EQ(run_refresh(core_, folder, false, again.get(), err.get()), 1);
    EXPECT_NE(again.text().find("[1/2] 失败(保留原文件): " + folder + "a/片S1E1.ass"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "a/片S1E1.xml"), document);

    CapturedFile missing;
    // A folder that does not exist ends with exit code 1 and a message on the error stream.
    EXPECT_EQ(run_refresh(core_, home_.path() + "/nothing", false, out.get(), missing.get()), 1);
    EXPECT_NE(missing.text().find("文件夹不存在"), std::string::npos);
}

// A library made before parts had their own files: refresh adds each part's description and picture and
// leaves the media and the show's file alone; --nfo then writes the show's file anew and keeps the old one.
TEST_F(LibraryCommands, RefreshBringsAnOldLibraryUpWithoutTouchingItsMedia) {
    VideoFixture fixture(service_);
    // Two parts starting at cid 5001 give cids 5001 and 5002, matching the stems' episode numbers
    // S1E1 and S1E2.
    const DemoVideo video{.parts = {"开场", "正片"}, .first_cid = 5001, .seconds = 2, .first_frames = true};
    const std::string details = demo_details_answer(video, service_.base_url());
    fixture.serve_details(video.bvid, details);
    fixture.serve_page(video.bvid, details);
    service_.answer("GET", "/pictures/frame-5001.jpg", {.body = fixture.cover_bytes(), .content_type = "image/jpeg"});
    // The second part's listed frame is gone: its picture is taken from its media file.
    service_.answer("GET", "/pictures/frame-5002.jpg", {.status = 404});
    core_.settings.update([](Settings& s) { s.subtitles = false; });

    // The folder as earlier versions left it: the show's file in the old form, media, subtitles and comments.
    const std::string folder = home_.path() + "/下载/知识/教程 二/";
    const std::string old_show = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<movie>\r\n"
                                 "  <title>教程 2</title>\r\n  <runtime>2秒</runtime>\r\n  <id>BV1De411m7Ab</id>\r\n</movie>";
    write_bytes(folder + "tvshow.nfo", old_show);
    for (const char* stem : {"开场S1E1", "正片S1E2"}) {
        // Real two-second test videos are made with `ffmpeg`, so the test needs it on the path.
        // Their bytes are compared after each refresh.
        const CommandResult made = run_command({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                "testsrc=size=64x48:rate=10:duration=2", "-pix_fmt", "yuv420p",
                                                folder + stem + ".mp4"});
        ASSERT_EQ(made.exit_code, 0) << made.output;
        // The stem chooses the cid its header names: `开场` gives 5001, and any other stem gives
        // 5002.
        const std::string cid = std::string(stem).starts_with("开场") ? "5001" : "5002";
        write_bytes(folder + stem + ".ass", "Original Script: [bid_BV1De411m7Ab],[cid_" + cid + "]$\r\n");
        // Each part gets an empty comment document, so the run turns on the episode files alone.
        service_.answer("GET", "/" + cid + ".xml", {.body = zlib_raw_deflate("<i></i>", Z_BEST_COMPRESSION)});
    }
    const std::string media1 = read_bytes(folder + "开场S1E1.mp4");
    const std::string media2 = read_bytes(folder + "正片S1E2.mp4");

    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_refresh(core_, folder, false, out.get(), err.get()), 0) << err.text();
    EXPECT_NE(out.text().find("开场S1E1.ass\n    分集NFO: 已添加\n    分集图片: 已添加\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("正片S1E2.ass\n    分集NFO: 已添加\n    分集图片: 已添加\n"), std::string::npos) << out.text();
    EXPECT_NE(read_bytes(folder + "正片S1E2.nfo").find("  <episode>2</episode>\r\n"), std::string::npos);
    EXPECT_NE(read_bytes(folder + "正片S1E2.nfo").find(">BV1De411m7Ab_p2</uniqueid>"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "开场S1E1-thumb.jpg"), fixture.cover_bytes());
    EXPECT_TRUE(read_bytes(folder + "正片S1E2-thumb.jpg").starts_with("\xFF\xD8\xFF"));
    // Without the `--nfo` flag, the old show file stays exactly as written.
    EXPECT_EQ(read_bytes(folder + "tvshow.nfo"), old_show);
    EXPECT_EQ(read_bytes(folder + "开场S1E1.mp4"), media1);
    EXPECT_EQ(read_bytes(folder + "正片S1E2.mp4"), media2);

    // Asked for, the show's file is written anew once, in today's form; the old one stays beside it.
    const std::string episode1 = read_bytes(folder + "开场S1E1.nfo");
    CapturedFile renewed;
    // On a second run the episode files already exist, so no `分集` line is printed. Only the show
    // file is rewritten, and its old copy goes to `tvshow.nfo.bak`.
    EXPECT_EQ(run_refresh(core_, folder, true, renewed.get(), err.get()), 0) << err.text();
    EXPECT_EQ(renewed.text().find("分集"), std::string::npos) << renewed.text();
    EXPECT_NE(renewed.text().find("tvshow.nfo: 已按新格式重写(原文件 tvshow.nfo.bak)"), std::string::npos);
    EXPECT_EQ(read_bytes(folder + "tvshow.nfo.bak"), old_show);
    const std::string show = read_bytes(folder + "tvshow.nfo");
    EXPECT_NE(show.find("\r\n<tvshow>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <studio>演示者</studio>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <runtime>1</runtime>\r\n"), std::string::npos);
    // Rewriting the show file leaves the episode file written by the first run unchanged.
    EXPECT_EQ(read_bytes(folder + "开场S1E1.nfo"), episode1);
    EXPECT_EQ(read_bytes(folder + "开场S1E1.mp4"), media1);
}

TEST_F(LibraryCommands, UploadPortraitsPrintsEachPersonAndTheCounts) {
    // Portraits exist for `演示者` and `拒绝` only. `路人` is listed by the server but has no file.
    write_bytes(portrait_file("演示者"), "jpeg");
    write_bytes(portrait_file("拒绝"), "jpeg");
    emby_.serve_persons({{"演示者", "1"}, {"路人", "2"}, {"拒绝", "3"}});
    emby_.accept_images({"1"});
    // The server refuses `拒绝`'s image with status 500, so two of the three people fail and the
    // exit code is 1.
    emby_.accept_images({"3"}, 500);

    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_upload_portraits(core_, std::nullopt, out.get(), err.get()), 1);
    EXPECT_EQ(out.text(),
              "已上传: 演示者\n未上传: 路人 (没有头像文件)\n未上传: 拒绝 (HTTP 500)\n"
              "上传头像完成，成功：1      失败：2\n");
}

TEST_F(LibraryCommands, UploadPortraitsServerOptionAndKeyFromTheEnvironment) {
    emby_.serve_persons({});
    core_.settings.update([](Settings& s) {
        // Port 1 has no listener, so the first run cannot read the person list. It reports "no
        // connection" on the error stream.
        s.media_server = "http://127.0.0.1:1/";
        s.media_server_key = "stale";
    });
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_upload_portraits(core_, std::nullopt, out.get(), err.get()), 1);
    EXPECT_EQ(err.text(), "上传头像失败，无法读取emby人物列表: 媒体服务器无应答(no connection)\n");

    ::setenv("VELMORA_EMBY_API_KEY", "key-3", 1);
    CapturedFile out2;
    // An explicit server argument overrides the settings' unreachable address. The environment key
    // replaces the stale one, and an empty person list gives 0/0 with exit 0.
    EXPECT_EQ(run_upload_portraits(core_, service_.base_url(), out2.get(), err.get()), 0);
    EXPECT_EQ(out2.text(), "上传头像完成，成功：0      失败：0\n");
}

}  // namespace
}  // namespace velmora
