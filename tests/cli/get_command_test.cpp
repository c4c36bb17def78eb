// The headless front end end to end: links in, the library out, against the fake service with real ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline/headless_core.h"
#include "config/ini_file.h"
#include "config/service_settings.h"
#include "config/settings_file.h"
#include "config/stored_settings.h"
#include "cli/get_command.h"
#include "cli/get_options.h"
#include "foundation/json.h"
#include "cli/subscription_commands.h"
#include "pipeline/merge.h"
#include "pipeline/task_store.h"
#include "pipeline/test_media.h"
#include "support/captured_file.h"
#include "support/demo_catalogue.h"
#include "support/listing_fixture.h"
#include "support/login_fixture.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;


class GetCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
        core_.load_settings();
        core_.settings.update([this](Settings& s) {
            s.hosts = fixture_.hosts();
            s.cookies = "SESSDATA=cli-test";  // a session: picture and sound come apart and are joined
        });
    }

    TempHome home_;
    FakeService service_;
    VideoFixture fixture_{service_};
    HeadlessCore core_;
};

TEST_F(GetCommand, DownloadsAVideoIntoTheLibraryAndReportsEachTaskAsJson) {
    serve_demo_video(fixture_, service_, {}, demo_media());  // "教程 2", parts "上" and "下"
    CapturedFile out;
    CapturedFile err;
    const int status = run_get(core_, {.threads = 2, .json = true, .links = {"https://x/video/BV1De411m7Ab?p=1"}},
                               out.get(), err.get());
    EXPECT_EQ(status, 0) << err.text();

    const std::string folder = home_.path() + "/下载/教程 二";
    for (const std::string stem : {"上S1E1", "下S1E2"}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(stream_types(folder + "/" + stem + ".mp4"), (std::vector<std::string>{"video", "audio"}));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.视频"));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.音频"));
        EXPECT_TRUE(fs::exists(folder + "/" + stem + ".ass"));
        EXPECT_TRUE(fs::exists(folder + "/" + stem + ".xml"));
    }
    EXPECT_EQ(read_bytes(folder + "/fanart.jpg"), fixture_.cover_bytes());
    EXPECT_EQ(read_bytes(folder + "/poster.jpg"), fixture_.cover_bytes());
    EXPECT_NE(read_bytes(folder + "/tvshow.nfo").find("<title>教程 2</title>"), std::string::npos);

    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 4u) << out.text();
    int pictures = 0;
    for (const std::string& line : lines) {
        Json task;
        ASSERT_TRUE(task.parse(line)) << line;
        EXPECT_EQ(task.get_text("bvid"), "BV1De411m7Ab");
        EXPECT_EQ(task.get_text("state"), "merged");
        EXPECT_EQ(task.get_text("label"), "合并完成");
        const std::string part = task.serialize_at("part");
        EXPECT_EQ(task.get_text("path"), folder + (part == "1" ? "/上S1E1.mp4" : "/下S1E2.mp4")) << line;
        // Which host served the stream, and no reason: nothing went wrong.
        EXPECT_EQ(task.get_text("host"), "127.0.0.1:" + std::to_string(service_.port())) << line;
        EXPECT_EQ(task.serialize_at("reason"), "\"\"") << line;
        pictures += task.get_text("kind") == "视频" ? 1 : 0;
    }
    EXPECT_EQ(pictures, 2);
}

// Today's form: the signed stream list, the coding setting (or --codec) choosing the 4K H.265 or the AV1
// picture, --quality a lower one, and the Dolby sound beside it, joined by ffmpeg.
TEST_F(GetCommand, TodaysFormDownloads4KHevcAndAv1WithDolbySound) {
    const TodaysMedia& today = todays_media();
    ASSERT_FALSE(today.av1.empty()) << "ffmpeg could not make H.265, AV1 and E-AC-3 media";
    DemoMedia demo = demo_media();
    demo.hevc = read_bytes(today.hevc);
    demo.av1 = read_bytes(today.av1);
    demo.dolby = read_bytes(today.dolby);
    WbiFixture wbi(service_);
    wbi.serve_signed("/x/player/wbi/playurl", fixture_.current_stream_list());

    struct Case {
        const char* bvid;
        int codec;                            // the settings' coding
        std::optional<std::int64_t> quality;  // --quality
        std::optional<int> codec_option;      // --codec
        long long cid;
        const char* picture;  // the stream fetched
        const char* coding;   // what the library's file holds
    };
    const Case cases[] = {
        {"BV1Hv411c7Aa", 1, {}, {}, 8001, "/streams/8001-120-hev.m4s", "hevc"},
        {"BV1Av411c7Ab", 2, {}, {}, 8101, "/streams/8101-80-av1.m4s", "av1"},
        {"BV1Qv411c7Ac", 1, 80, {}, 8201, "/streams/8201-80-hev.m4s", "hevc"},
        {"BV1Cv411c7Ad", 0, {}, 2, 8301, "/streams/8301-80-av1.m4s", "av1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bvid);
        serve_demo_video(fixture_, service_,
                         {.bvid = c.bvid, .title = c.bvid, .parts = {"一"}, .first_cid = c.cid}, demo);
        core_.settings.update([&c](Settings& s) {
            s.hosts.form = ApiForm::Current;
            s.hosts.requests_per_second = 0;
            s.codec = c.codec;
        });
        std::set<std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path()))
            before.insert(entry.path().string());
        CapturedFile out;
        CapturedFile err;
        const GetOptions options{.threads = 1,
                                 .quality = c.quality,
                                 .codec = c.codec_option,
                                 .links = {std::string("https://x/video/") + c.bvid}};
        ASSERT_EQ(run_get(core_, options, out.get(), err.get()),
                  0)
            << err.text();

        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
            const std::string path = entry.path().string();
            if (path.ends_with("S1E1.mp4") && !before.contains(path)) made.push_back(path);
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(stream_codecs(made[0]), (std::vector<std::string>{c.coding, "eac3"}));
        std::set<std::string> fetched;
        for (const auto& request : service_.requests()) fetched.insert(request.path());
        EXPECT_TRUE(fetched.contains(c.picture));
        EXPECT_TRUE(fetched.contains("/streams/" + std::to_string(c.cid) + "-30250.m4s"));
    }
}

TEST_F(GetCommand, TheFolderOptionHoldsThisRunsLibrary) {
    serve_demo_video(fixture_, service_, {}, demo_media());
    const std::string library = home_.path() + "/别处";
    fs::create_directories(library);
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(core_, {.threads = 2, .folder = library, .links = {"BV1De411m7Ab"}}, out.get(), err.get()), 0)
        << err.text();
    EXPECT_EQ(stream_types(library + "/教程 二/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(fs::exists(home_.path() + "/下载/教程 二"));
}

// A download folder the settings name that is not there (an unplugged disk) is a usage error, as a --folder that
// is not there is, for get and for sync: nothing lands in the home folder unseen.
TEST_F(GetCommand, ASettingsFolderThatIsNotThereStopsTheRun) {
    serve_demo_video(fixture_, service_, {}, demo_media());
    const std::string gone = home_.path() + "/拔掉的硬盘/媒体库";
    core_.settings.update([&](Settings& s) { s.download_folder = gone; });
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(core_, {.links = {"BV1De411m7Ab"}}, out.get(), err.get()), 2);
    EXPECT_NE(err.text().find(gone), std::string::npos) << err.text();
    EXPECT_EQ(run_sync(core_, {}, [](std::chrono::milliseconds) { return false; }, out.get(), err.get()), 2);
    EXPECT_FALSE(fs::exists(home_.path() + "/下载/教程 二"));
    EXPECT_EQ(service_.request_count(), 0u);
}

// What the window left in the settings file serves a headless run: its session (sealed), its folder and limit.
TEST_F(GetCommand, ReadsTheSettingsTheWindowSaved) {
    serve_demo_video(fixture_, service_, {}, demo_media());
    LoginFixture login(service_);  // the start's login check keeps a session the account answer accepts
    const std::string session = LoginFixture::session_cookies();
    const std::string library = home_.path() + "/媒体库";
    fs::create_directories(library);
    {
        // Saved as the window saves its settings.
        SettingsFile window(settings_path());
        SettingsStore settings;
        settings.set(load_settings(window).settings);
        settings.update([&](Settings& s) {
            s.cookies = session;
            s.download_folder = library;
            s.max_threads = 1;
        });
        ASSERT_TRUE(save_settings(window, settings));
        IniFile file;
        ASSERT_TRUE(file.load(settings_path()));
        const ServiceHosts hosts = fixture_.hosts();
        file.set_value(kServiceSection, kMainSiteKey, hosts.main_site);
        file.set_value(kServiceSection, kApiKey, hosts.api);
        file.set_value(kServiceSection, kCommentKey, hosts.comment);
        file.set_value(kServiceSection, kApiFormKey, kOriginalFormWord);  // the fixture speaks the original form
        ASSERT_TRUE(file.save(settings_path()));
    }
    HeadlessCore cli;
    cli.load_settings();
    EXPECT_EQ(cli.settings.get().cookies, session);
    EXPECT_EQ(cli.settings.get().max_threads, 1);
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(cli, {.json = true, .links = {"BV1De411m7Ab"}}, out.get(), err.get()), 0) << err.text();
    // With the session, picture and sound came apart and were joined in the window's folder.
    EXPECT_EQ(stream_types(library + "/教程 二/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"})) << out.text();
    EXPECT_EQ(out.lines().size(), 4u) << out.text();
}

TEST_F(GetCommand, AnUnreadableVideoOrLinkFailsTheRunAndIsNamed) {
    serve_demo_video(fixture_, service_, {.bvid = "BV1Si411n7Gl", .parts = {"一"}}, demo_media());
    CapturedFile out;
    CapturedFile err;
    const int status = run_get(core_, {.threads = std::nullopt, .json = false, .links = {"BV1Si411n7Gl", "BV1xx411c7mD", "no identifier here"}}, out.get(),
                               err.get());
    EXPECT_EQ(status, 1);
    const std::string errors = err.text();
    EXPECT_NE(errors.find("失败: BV1xx411c7mD"), std::string::npos) << errors;
    EXPECT_NE(errors.find("解析失败"), std::string::npos) << errors;
    EXPECT_NE(errors.find("无法解析链接: no identifier here"), std::string::npos) << errors;
    // The readable video was downloaded all the same.
    EXPECT_TRUE(fs::exists(home_.path() + "/下载/教程 二/一S1E1.mp4"));
}

// What a failure ran into reaches the terminal: a details answer or a listing page cut off, a gateway's page
// instead of an answer, a stream cut mid-body on its only try.
TEST_F(GetCommand, FailureLinesSayWhatTheRequestRanInto) {
    core_.settings.update([](Settings& s) {
        s.cookies.clear();  // the one file
        s.transfer_tries = 1;
    });
    serve_demo_video(fixture_, service_, {.bvid = "BV1Ct0000001", .parts = {"一"}, .first_cid = 7101}, demo_media());
    service_.answer("GET", "/streams/7101-single.mp4",
                    {.body = demo_media().single, .content_type = "video/mp4", .cut_after = 1000});
    // The details of the two unknown videos: a gateway's refusal, and an answer whose connection closes early.
    const std::string details = demo_details_answer({.bvid = "BV1Ct0000001"}, service_.base_url());
    service_.handle("GET", "/x/web-interface/view", [details](const RecordedRequest& request) {
        if (query_value(request.target, "bvid") == "BV1Ct0000412") {
            return FakeService::Answer{.status = 412, .body = "<html>blocked</html>", .content_type = "text/html"};
        }
        return FakeService::Answer{.body = details, .content_type = "application/json", .cut_after = 10};
    });
    ListingFixture listings(service_);
    listings.serve_favourites(9003, {.bvids = {"BV1Ct0000001"}, .page_answers = {{1, {.body = details, .cut_after = 10}}}});

    CapturedFile out;
    CapturedFile err;
    const std::string base = service_.base_url();
    EXPECT_EQ(run_get(core_, {.threads = 1, .json = false,
                              .links = {"BV1Ct0000001", "BV1Ct0000412", "BV1Ct0000cut", base + "/321/favlist?fid=9003"}},
                      out.get(), err.get()),
              1);
    const std::string errors = err.text();
    const std::string host = "127.0.0.1:" + std::to_string(service_.port());
    for (const std::string& line : {std::string("失败: BV1Ct0000412 解析失败: HTTP 412\n"),
                                    std::string("失败: BV1Ct0000cut 解析失败: 连接中断\n"),
                                    "任添加收藏夹完成:已添加0个视频,列表读取失败(连接中断): " + base + "/321/favlist?fid=9003"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    }
    // The stream cut on its only try: the line names the host and what it did.
    const std::size_t cut = errors.find("失败: BV1Ct0000001 P1 视频 下载失败: 连接中断");
    ASSERT_NE(cut, std::string::npos) << errors;
    const std::string line = errors.substr(cut, errors.find('\n', cut) - cut);
    EXPECT_TRUE(line.ends_with("(" + host + ": 连接中断)")) << line;
    EXPECT_FALSE(fs::exists(home_.path() + "/下载/教程 二/一S1E1.mp4"));
}

// A video fetched once, its folder deleted, a run of it interrupted before anything was fetched, and the run
// again: what the interrupted run left is finished, nothing is queued twice, and nothing is said to have failed.
TEST_F(GetCommand, ARunAfterAnInterruptedOneEndsWithoutPhantomFailures) {
    serve_demo_video(fixture_, service_, {}, demo_media());
    {
        CapturedFile out;
        CapturedFile err;
        ASSERT_EQ(run_get(core_, {.threads = 2, .links = {"BV1De411m7Ab"}}, out.get(), err.get()), 0) << err.text();
    }
    fs::remove_all(home_.path() + "/下载");
    {
        HeadlessCore interrupted;  // queued in the store, stopped before a worker took anything
        interrupted.settings.set(core_.settings.get());
        ASSERT_EQ(interrupted.session.keep_store(store_path()), "");
        ASSERT_TRUE(interrupted.session.queue_video("BV1De411m7Ab", true));
        interrupted.session.flush_store();
    }
    HeadlessCore again;
    again.settings.set(core_.settings.get());
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(again, {.threads = 2, .json = true, .links = {"BV1De411m7Ab"}}, out.get(), err.get()), 0)
        << err.text();
    EXPECT_EQ(err.text().find("失败:"), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("完成 1, 已存在 0, 失败 0"), std::string::npos) << err.text();
    ASSERT_EQ(out.lines().size(), 4u) << out.text();  // the interrupted run's four tasks, each once
    for (const std::string& line : out.lines()) {
        Json task;
        ASSERT_TRUE(task.parse(line)) << line;
        EXPECT_EQ(task.get_text("state"), "merged") << line;
        EXPECT_EQ(task.serialize_at("problem"), "null") << line;
    }
}

TEST_F(GetCommand, SpaceAndFavouritesLinksDownloadEveryVideoTheyList) {
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000001", .title = "甲", .parts = {"一"}, .first_cid = 7001},
                     demo_media());
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000002", .title = "乙", .parts = {"一"}, .first_cid = 7002},
                     demo_media());
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000003", .title = "丙", .parts = {"一"}, .first_cid = 7003},
                     demo_media());
    ListingFixture listings(service_);
    listings.serve_space(321, {.bvids = {"BV1Sp0000002", "BV1Sp0000001"}});
    listings.serve_favourites(9001, {.bvids = {"BV1Sp0000003", "BV1Sp0009999"}});  // the second is unknown
    listings.serve_favourites(9002, {.bvids = {"BV1Sp0000003"}, .page_answers = {{1, {.body = "<html>"}}}});

    CapturedFile out;
    CapturedFile err;
    const std::string base = service_.base_url();
    const int status = run_get(core_,
                               {.threads = 2,
                                .json = true,
                                .links = {base + "/321?spm_id_from=333.1", base + "/321/favlist?fid=9001",
                                          base + "/321/favlist?fid=9002", base + "/321/"}},
                               out.get(), err.get());
    EXPECT_EQ(status, 1);  // one unreadable video, one listing that failed, one link of no kind
    for (const char* folder : {"甲", "乙", "丙"}) {
        EXPECT_EQ(stream_types(home_.path() + "/下载/" + folder + "/一S1E1.mp4"),
                  (std::vector<std::string>{"video", "audio"}))
            << folder;
    }
    const std::string errors = err.text();
    for (const std::string& line : {"任务添加完成: " + base + "/321/video?tid=0&keyword=&order=pubdate",
                                    "任添加收藏夹完成:已添加1个视频,1个解析失败: " + base + "/321/favlist?fid=9001",
                                    "任添加收藏夹完成:已添加0个视频,列表读取失败: " + base + "/321/favlist?fid=9002",
                                    "无法解析链接: " + base + "/321/", std::string("失败: BV1Sp0009999")}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    }
    EXPECT_EQ(out.lines().size(), 7u);  // picture and sound of three videos, and the unreadable one
}

// A batch never replaces a finished episode: the library holds a better file than the single file a space
// batch fetches without a session (of another size, as an AV1 and Dolby MP4 is); it stays as it is, "已存在".
TEST_F(GetCommand, ASpaceBatchNeverReplacesAFinishedFile) {
    core_.settings.update([](Settings& s) { s.cookies.clear(); });
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000001", .title = "甲", .parts = {"一"}, .first_cid = 7001},
                     demo_media());
    ListingFixture listings(service_);
    listings.serve_space(321, {.bvids = {"BV1Sp0000001"}});
    const std::string finished = home_.path() + "/下载/甲/一S1E1.mp4";
    fs::create_directories(fs::path(finished).parent_path());
    write_bytes(finished, demo_media().picture);

    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(core_, {.threads = 2, .json = true, .links = {service_.base_url() + "/321"}}, out.get(), err.get()), 0)
        << err.text();
    EXPECT_EQ(read_bytes(finished), demo_media().picture);
    EXPECT_NE(out.text().find("\"state\":\"exists\""), std::string::npos) << out.text();
    for (const RecordedRequest& r : service_.requests()) EXPECT_NE(r.path().rfind("/streams/", 0), 0u) << r.path();
}

// Several links in one argument, one a line: an av number whose video belongs to a collection, asked for whole,
// and a series.
TEST_F(GetCommand, SeveralLinksAnAvNumberAndAWholeCollection) {
    serve_demo_video(fixture_, service_,
                     {.bvid = "BV1Sp0000001", .title = "甲", .parts = {"一"}, .first_cid = 7001, .aid = 170001,
                      .collection = 55},
                     demo_media());
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000002", .title = "乙", .parts = {"一"}, .first_cid = 7002},
                     demo_media());
    serve_demo_video(fixture_, service_, {.bvid = "BV1Sp0000003", .title = "丙", .parts = {"一"}, .first_cid = 7003},
                     demo_media());
    ListingFixture listings(service_);
    listings.serve_collection(55, {.bvids = {"BV1Sp0000002", "BV1Sp0000001"}});
    listings.serve_series(56, {.bvids = {"BV1Sp0000003"}});

    CapturedFile out;
    CapturedFile err;
    const std::string base = service_.base_url();
    const int status = run_get(core_,
                               {.threads = 2,
                                .json = true,
                                .whole_collection = true,
                                .links = {"av170001\n" + base + "/321/lists/56?type=series\n", "av99"}},
                               out.get(), err.get());
    EXPECT_EQ(status, 1);  // av99 is unknown to the service
    for (const char* folder : {"甲", "乙", "丙"}) {
        EXPECT_TRUE(fs::exists(home_.path() + "/下载/" + folder + "/一S1E1.mp4")) << folder;
    }
    const std::string errors = err.text();
    for (const std::string& line : {"任务添加完成: " + base + "/video/BV1Sp0000001",
                                    "任务添加完成: " + base + "/321/lists/56?type=series",
                                    std::string("无法解析链接: av99: 啥都木有")}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    }
}

}  // namespace
}  // namespace velmora
