// The download road against answers shaped as the service gives them today: stream addresses whose first
// entries are peer hosts that refuse, Hi-Res sound, and a refusal that looks like success.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/command.h"
#include "road_fixture.h"
#include "support/wbi_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ServiceAnswersRoad : public RoadTest {
  protected:
    void SetUp() override {
        RoadTest::SetUp();
        change_settings([](Settings& s) {
            s.hosts.form = ApiForm::Current;
            s.hosts.requests_per_second = 0;
        });
        core_.service_gate.set_clock({.wait = [this](std::chrono::milliseconds pause) {
            pauses_.push_back(pause.count());
        }});
    }
    // The paths asked with the method, the size probe's one-byte ranges left out.
    std::vector<std::string> asked(const std::string& method) const {
        std::vector<std::string> paths;
        for (const RecordedRequest& r : service_.requests()) {
            if (r.method == method && r.header("Range") != "bytes=0-0") paths.push_back(r.path());
        }
        return paths;
    }
    static long count(const std::vector<std::string>& paths, const std::string& path) {
        return std::count(paths.begin(), paths.end(), path);
    }

    WbiFixture wbi_{service_};
    std::vector<long> pauses_;
};

// The peer host refuses, the next address is gone, the CDN serves: the part downloads from the backup, the
// Hi-Res sound merges into the MP4, and the task names the host that served.
TEST_F(ServiceAnswersRoad, RefusingPeerHostsGiveWayAndHiResSoundMerges) {
    const TodaysMedia& today = todays_media();
    ASSERT_FALSE(today.flac.empty()) << "ffmpeg could not make FLAC media";
    queue_demo({.parts = {"上"}});
    // As the service offers it to a premium account: Hi-Res sound beside the plain one.
    const std::string streams =
        serve_peer_first_streams(service_, demo_media().picture, demo_media().sound, read_bytes(today.flac));
    wbi_.serve_signed("/x/player/wbi/playurl", [streams](const RecordedRequest&) {
        return FakeService::Answer{.body = streams, .content_type = "application/json"};
    });
    const std::string agent = "Mozilla/5.0 (X11; Linux x86_64) Configured/1";
    change_settings([&agent](Settings& s) { s.hosts.user_agent = agent; });

    run_queued_tasks();
    ASSERT_EQ(state(0), "合并完成");
    ASSERT_EQ(state(1), "合并完成");
    const std::string merged = video_folder() + "/上S1E1.mp4";
    EXPECT_EQ(stream_codecs(merged), (std::vector<std::string>{"mpeg4", "flac"}));
    const std::string host = "127.0.0.1:" + std::to_string(service_.port());
    EXPECT_EQ(task_in_row(0).host, host);

    const std::vector<std::string> gets = asked("GET");
    for (const char* name : {"p.m4s", "flac.m4s"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(count(gets, std::string("/peer/") + name), 1);
        EXPECT_EQ(count(gets, std::string("/gone/") + name), 1);
        EXPECT_EQ(count(gets, std::string("/cdn/") + name), 1);
    }
    EXPECT_EQ(count(gets, "/cdn/s.m4s"), 0);  // Hi-Res goes before the plain sound
    EXPECT_TRUE(pauses_.empty());
    // The stream list with the session, the CDN without it; both as the main site's pages ask, under the
    // configured browser name, the size probe (HEAD) too.
    for (const RecordedRequest& r : service_.requests()) {
        const bool stream = r.path().starts_with("/cdn/") || r.path().starts_with("/peer/");
        if (!stream && r.path() != "/x/player/wbi/playurl") continue;
        SCOPED_TRACE(r.method + " " + r.target);
        EXPECT_EQ(r.header("User-Agent"), agent);
        EXPECT_EQ(r.header("Referer"), service_.base_url() + "/");
        EXPECT_EQ(r.header("Origin"), service_.base_url());
        EXPECT_EQ(r.has_header("Cookie"), !stream);
    }
}

// Code 0 with a v_voucher and no stream is the risk control's refusal: the key is fetched again, the request
// waits as after -352, and the row ends with the reason.
TEST_F(ServiceAnswersRoad, VoucherAnswerIsARefusalWaitedOutThenShown) {
    queue_demo({.parts = {"上"}});
    wbi_.serve_signed("/x/player/wbi/playurl", [](const RecordedRequest&) {
        return FakeService::Answer{.body = R"({"code":0,"message":"0","ttl":1,"data":{"v_voucher":"voucher_2f1c"}})",
                                   .content_type = "application/json"};
    });
    const std::size_t navigations = count(asked("GET"), "/x/web-interface/nav");

    run_queued_tasks();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(state(row), "下载:请求被拒绝(风控)");
        EXPECT_EQ(task_in_row(row).problem.kind, ProblemKind::ServiceRefused);
        EXPECT_EQ(task_in_row(row).problem.detail, "请求被拒绝(风控)");
        EXPECT_EQ(task_in_row(row).state, TaskState::ServiceRefused);
    }
    // Both tasks waited 2, 4 and 8 seconds, on the clock the test drives.
    EXPECT_EQ(pauses_, (std::vector<long>{2000, 4000, 8000, 2000, 4000, 8000}));
    // Every answer with a voucher had the key fetched anew before the request was signed again.
    EXPECT_GE(count(asked("GET"), "/x/web-interface/nav") - static_cast<long>(navigations), 8);
    for (const std::string& path : asked("GET")) EXPECT_FALSE(path.starts_with("/streams/")) << path;
}

// A stream list whose connection closes before the answer is whole: no service refusal to show, only what the
// request ran into; nothing is fetched and no folder is made.
TEST_F(ServiceAnswersRoad, AStreamListCutOffEndsTheTasksWithItsCause) {
    queue_demo({.parts = {"上"}});
    wbi_.serve_signed("/x/player/wbi/playurl", [list = fixture_.current_stream_list()](const RecordedRequest& r) {
        FakeService::Answer answer = list(r);
        answer.cut_after = 10;
        return answer;
    });

    run_queued_tasks();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(state(row), "下载失败: 连接中断");
        EXPECT_EQ(task_in_row(row).state, TaskState::StartFailed);
        EXPECT_EQ(task_reason(task_in_row(row)), "连接中断");
    }
    for (const std::string& path : asked("GET")) EXPECT_FALSE(path.starts_with("/streams/")) << path;
    EXPECT_FALSE(fs::exists(video_folder()));
}

// The part's subtitles as the player lists them (addresses without a scheme): the closed captions and, when
// the setting asks, the AI ones go beside the MP4 as SRT; one that cannot be had is told in the reason while the
// video still ends merged.
TEST_F(ServiceAnswersRoad, SubtitlesGoBesideTheVideoAndAFailedOneIsOnlyTold) {
    queue_demo({.parts = {"上"}});
    wbi_.serve_signed("/x/player/wbi/playurl", fixture_.current_stream_list());
    change_settings([](Settings& s) { s.ai_subtitles = true; });
    const std::string host = "127.0.0.1:" + std::to_string(service_.port());
    wbi_.serve_signed("/x/player/wbi/v2", [host](const RecordedRequest& r) {
        const std::string list =
            R"({"code":0,"message":"0","ttl":1,"data":{"aid":170001,"bvid":"BV1De411m7Ab","cid":5001,)"
            R"("subtitle":{"allow_submit":false,"lan":"","lan_doc":"","subtitles":[)"
            R"({"id":1,"lan":"zh-CN","lan_doc":"中文（中国）","is_lock":false,"subtitle_url":"//)" + host +
            R"(/bfs/subtitle/zh.json","type":0,"ai_type":0,"ai_status":0},)"
            R"({"id":2,"lan":"ai-zh","lan_doc":"中文（自动生成）","is_lock":false,"subtitle_url":"//)" + host +
            R"(/bfs/ai_subtitle/zh.json","type":1,"ai_type":0,"ai_status":2},)"
            R"({"id":3,"lan":"en-US","lan_doc":"English","is_lock":false,"subtitle_url":"//)" + host +
            R"(/bfs/subtitle/missing.json","type":0,"ai_type":0,"ai_status":0}]}}})";
        // The AI subtitles are listed to a logged-in user only.
        return FakeService::Answer{.body = r.header("Cookie").find("SESSDATA=road-test") == std::string::npos
                                               ? std::string(R"({"code":0,"data":{"subtitle":{"subtitles":[]}}})")
                                               : list,
                                   .content_type = "application/json"};
    });
    service_.answer("GET", "/bfs/subtitle/zh.json",
                    {.body = R"({"body":[{"from":0.2,"to":0.9,"content":"你好"}]})", .content_type = "application/json"});
    service_.answer("GET", "/bfs/ai_subtitle/zh.json",
                    {.body = R"({"body":[{"from":0.1,"to":0.8,"content":"你好啊"}]})", .content_type = "application/json"});

    run_queued_tasks();
    ASSERT_EQ(state(0), "合并完成");
    const std::string folder = video_folder();
    EXPECT_EQ(read_bytes(folder + "/上S1E1.zh-CN.srt"), "1\n00:00:00,200 --> 00:00:00,900\n你好\n\n");
    EXPECT_EQ(read_bytes(folder + "/上S1E1.zh.AI.srt"), "1\n00:00:00,100 --> 00:00:00,800\n你好啊\n\n");
    EXPECT_FALSE(fs::exists(folder + "/上S1E1.en-US.srt"));
    EXPECT_NE(task_in_row(0).note.find("字幕 en-US: 无法下载"), std::string::npos) << task_in_row(0).note;
    for (const RecordedRequest& r : service_.requests()) {
        if (r.path().starts_with("/bfs/")) {
            EXPECT_FALSE(r.has_header("Cookie")) << r.path();
        }
    }

    // Off, none is fetched or written (the player answer is still asked for the part's view points).
    change_settings([](Settings& s) { s.subtitles = false; });
    service_.clear_requests();
    queue_demo({.bvid = "BV1Xy411c7Zz", .parts = {"一"}, .first_cid = 7001});
    run_queued_tasks();
    for (const RecordedRequest& r : service_.requests()) EXPECT_FALSE(r.path().starts_with("/bfs/")) << r.path();
    EXPECT_FALSE(fs::exists(video_folder({.bvid = "BV1Xy411c7Zz", .parts = {"一"}}) + "/一S1E1.zh-CN.srt"));
}

}  // namespace
}  // namespace velmora
