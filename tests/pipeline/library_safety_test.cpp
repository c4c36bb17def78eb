// The library on the download road keeps what it has: pairs merge whatever was on disk before, a merged part
// is not fetched or merged again, videos never share a folder, every title gives a name the file system takes,
// and a folder that cannot be written says why.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "library/layout.h"
#include "road_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::size_t count_of(const FakeService& service, const std::string& method, const std::string& prefix) {
    std::size_t n = 0;
    for (const RecordedRequest& request : service.requests()) {
        if (request.method == method && request.path().rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

class LibrarySafety : public RoadTest {
  protected:
    std::vector<std::string> states() const {
        std::vector<std::string> out;
        for (int row = 0; row < rows(); ++row) out.push_back(state(row));
        return out;
    }
};

// An interrupted pair queued again: whichever halves were complete on disk show "已存在", the others are
// fetched, and the pair is merged all the same.
TEST_F(LibrarySafety, InterruptedPairQueuedAgainEndsMerged) {
    struct Case {
        std::string name;
        bool picture_on_disk;
        bool sound_on_disk;
    };
    const Case cases[] = {{"sound on disk", false, true}, {"picture on disk", true, false}, {"both on disk", true, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = home_.path() + "/case" + std::to_string(n++);
        fs::create_directories(root);
        change_settings([&](Settings& s) { s.download_folder = root; });
        ASSERT_TRUE(core_.session.clear());
        const std::string stem = root + "/知识/教程 二/上S1E1.mp4";
        if (c.picture_on_disk) write_bytes(stem + ".视频", demo_media().picture);
        if (c.sound_on_disk) write_bytes(stem + ".音频", demo_media().sound);
        // A half found on disk ends with its pair's merge, not before: front ends count it finished then.
        std::mutex mutex;
        std::vector<TaskState> finished;
        const int observer = core_.session.observe([&](SessionEvent event, const DownloadTask& task) {
            std::lock_guard lock(mutex);
            if (event == SessionEvent::Finished) finished.push_back(task.state);
        });
        queue_demo({.parts = {"上"}});
        run_queued_tasks();
        core_.session.unobserve(observer);

        EXPECT_EQ(states(), (std::vector<std::string>{"合并完成", "合并完成"}));
        EXPECT_EQ(finished, (std::vector<TaskState>{TaskState::Merged, TaskState::Merged}));
        EXPECT_EQ(stream_types(stem), (std::vector<std::string>{"video", "audio"}));
        EXPECT_FALSE(fs::exists(stem + ".视频"));
        EXPECT_FALSE(fs::exists(stem + ".音频"));
    }
}

// A finished part queued again, even while ffmpeg is missing: the MP4 is there, so the pair is "已存在" as a
// whole, fetches nothing and the MP4 stays exactly as it was.
TEST_F(LibrarySafety, MergedPartQueuedAgainIsLeftAlone) {
    change_settings([this](Settings& s) { s.ffmpeg = home_.path() + "/no/ffmpeg"; });
    const std::string merged = video_folder() + "/上S1E1.mp4";
    write_bytes(merged, demo_media().single);
    queue_demo({.parts = {"上"}});
    run_queued_tasks();

    EXPECT_EQ(states(), (std::vector<std::string>{"已存在", "已存在"}));
    EXPECT_EQ(read_bytes(merged), demo_media().single);
    EXPECT_EQ(count_of(service_, "GET", "/streams/"), 0u);
    EXPECT_EQ(count_of(service_, "HEAD", "/streams/"), 0u);
    // Both rows lead to the MP4, for 播放视频 and 打开路径.
    for (int row : {0, 1}) {
        Json shown;
        ASSERT_TRUE(shown.parse(record(row)));
        EXPECT_EQ(shown.get_text("视频路径"), merged);
    }
}

// 重新下载 on either row of a finished pair fetches both halves again; the new merge replaces the MP4.
TEST_F(LibrarySafety, FinishedPairIsFetchedAnewOnlyOnTheUsersWord) {
    const std::string merged = video_folder() + "/上S1E1.mp4";
    write_bytes(merged, "an older merge");
    queue_demo({.parts = {"上"}});
    run_queued_tasks();
    EXPECT_EQ(states(), (std::vector<std::string>{"已存在", "已存在"}));
    EXPECT_EQ(read_bytes(merged), "an older merge");

    ASSERT_TRUE(core_.session.requeue(task_in_row(1).id));
    run_queued_tasks();
    EXPECT_EQ(states(), (std::vector<std::string>{"合并完成", "合并完成"}));
    EXPECT_EQ(stream_types(merged), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(fs::exists(merged + ".视频"));
    EXPECT_FALSE(fs::exists(merged + ".音频"));
}

// A merge that fails keeps its reason with the task (the tip over the state cell).
TEST_F(LibrarySafety, FailedMergeKeepsItsReason) {
    change_settings([this](Settings& s) { s.ffmpeg = home_.path() + "/no/ffmpeg"; });
    queue_demo({.parts = {"上"}});
    run_queued_tasks();
    for (int row : {0, 1}) {
        EXPECT_EQ(state(row), "合并失败: 找不到ffmpeg");
        EXPECT_NE(task_reason(task_in_row(row)).find(home_.path() + "/no/ffmpeg"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(video_folder() + "/上S1E1.mp4.视频"));
    EXPECT_FALSE(fs::exists(video_folder() + "/上S1E1.mp4"));
}

// Titles that clean to one name: each video gets a folder of its own, each NFO names its own video, and the
// second video's parts do not overwrite the first one's. Queued again, each video finds its own folder.
TEST_F(LibrarySafety, VideosWhoseTitlesCleanAlikeGetFoldersOfTheirOwn) {
    struct Pair {
        std::string first, second, folder;
    };
    const Pair pairs[] = {{"A.B", "AB", "AB"}, {"教程-二", "教程_二", "教程_二"}};
    int n = 0;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.folder);
        const std::string root = home_.path() + "/case" + std::to_string(n++);
        fs::create_directories(root);
        change_settings([&](Settings& s) { s.download_folder = root; });
        ASSERT_TRUE(core_.session.clear());
        const DemoVideo one{.bvid = "BV1aa411c7mD", .title = p.first, .parts = {"第一部"}, .first_cid = 6001};
        const DemoVideo two{.bvid = "BV1bb411c7mE", .title = p.second, .parts = {"第一部"}, .first_cid = 7001};
        for (int round = 0; round < 2; ++round) {
            queue_demo(one);
            queue_demo(two);
            run_queued_tasks();
        }
        for (const std::string& word : states()) EXPECT_TRUE(word == "合并完成" || word == "已存在") << word;

        const std::string mine = root + "/知识/" + p.folder;
        const std::string theirs = mine + " [BV1bb411c7mE]";
        EXPECT_EQ(nfo_video_id(mine + "/tvshow.nfo"), "BV1aa411c7mD");
        EXPECT_EQ(nfo_video_id(theirs + "/tvshow.nfo"), "BV1bb411c7mE");
        EXPECT_NE(read_bytes(mine + "/tvshow.nfo").find("<title>" + p.first + "</title>"), std::string::npos);
        EXPECT_NE(read_bytes(theirs + "/tvshow.nfo").find("<title>" + p.second + "</title>"), std::string::npos);
        EXPECT_EQ(read_bytes(mine + "/第一部S1E1.xml"), demo_segment_document(6001));
        EXPECT_EQ(read_bytes(theirs + "/第一部S1E1.xml"), demo_segment_document(7001));
        for (const std::string& folder : {mine, theirs}) {
            EXPECT_EQ(stream_types(folder + "/第一部S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
        }
        std::size_t folders = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root + "/知识")) ++folders;
        EXPECT_EQ(folders, 2u);
    }
}

// Titles the file system would not take as they stand end in a folder of their own, merged, with every name
// within its limit.
TEST_F(LibrarySafety, EveryTitleGivesAFolderOfItsOwnWithNamesTheFileSystemTakes) {
    struct Case {
        std::string title;
        std::string part;
        std::string folder;  // empty: only checked for its length
    };
    std::string long_cjk;
    for (int i = 0; i < 100; ++i) long_cjk += "长";
    const Case cases[] = {
        {"", "上", "BV1De411m7Ab"},
        {"..", "上", "BV1De411m7Ab"},
        {"   ", "上", "BV1De411m7Ab"},
        {"\t第\x01一\x7F集\n", "上", "第一集"},
        {long_cjk, long_cjk, ""},
        {std::string(86, '7'), "上", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string root = home_.path() + "/case" + std::to_string(n++);
        fs::create_directories(root);
        change_settings([&](Settings& s) { s.download_folder = root; });
        ASSERT_TRUE(core_.session.clear());
        queue_demo({.title = c.title, .parts = {c.part}});
        run_queued_tasks();
        EXPECT_EQ(states(), (std::vector<std::string>{"合并完成", "合并完成"}));

        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(root + "/知识")) folders.push_back(entry.path());
        ASSERT_EQ(folders.size(), 1u);
        if (!c.folder.empty()) {
            EXPECT_EQ(folders[0].filename().string(), c.folder);
        }
        EXPECT_LE(folders[0].filename().string().size(), kNameLimit);
        EXPECT_EQ(nfo_video_id(folders[0].string() + "/tvshow.nfo"), "BV1De411m7Ab");
        std::size_t media = 0;
        for (const auto& entry : fs::directory_iterator(folders[0])) {
            // A part's media file takes its part-file endings; a side file at most ffmpeg's ".part" of a picture.
            const std::string name = entry.path().filename().string();
            EXPECT_LE(name.size() + (name.ends_with(".mp4") ? kLongestEnding.size() - 4 : 5), kNameLimit) << name;
            if (entry.path().extension() == ".mp4") {
                ++media;
                EXPECT_EQ(stream_types(entry.path().string()), (std::vector<std::string>{"video", "audio"}));
            }
        }
        EXPECT_EQ(media, 1u);
    }
}

// A download folder whose category folder cannot be made: every task says "无法写入" and why, and nothing is
// fetched.
TEST_F(LibrarySafety, FolderThatCannotBeMadeSaysWhy) {
    const std::string root = home_.path() + "/库";
    write_bytes(root + "/知识", "a file where the category folder belongs");
    change_settings([&](Settings& s) { s.download_folder = root; });
    queue_demo({.parts = {"上"}});
    run_queued_tasks();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(state(row), "无法写入: Not a directory");
        EXPECT_EQ(task_in_row(row).state, TaskState::WriteFailed);
        const std::string reason = task_reason(task_in_row(row));
        EXPECT_NE(reason.find(root + "/知识"), std::string::npos) << reason;
    }
    EXPECT_EQ(count_of(service_, "GET", "/streams/"), 0u);
    EXPECT_EQ(read_bytes(root + "/知识"), "a file where the category folder belongs");
}

}  // namespace
}  // namespace velmora
