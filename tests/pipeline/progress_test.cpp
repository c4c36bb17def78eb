/*
 * Feeds on_transfer_progress, the handler start_transfer reports to, with ProgressReports made by
 * hand or sent by real transfers from a FakeService, and checks what it leaves in the download
 * list: the size, done, time and speed cells, the state word and its colour, and the
 * running_transfers count. Each row's record names the file its transfer writes; two rows whose
 * files add ".视频" and ".音频" to one name are a pair, merged into that name when the later of them
 * ends. Results are read only after wait_until_idle, since transfers and merges may still be
 * running when a call returns.
 */
#include "pipeline/progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "pipeline/download_list.h"
#include "pipeline/tool_paths.h"
#include "net/file_transfer.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/refused_port.h"
#include "support/temp_home.h"
#include "test_media.h"

namespace velmora {
namespace {

// An arbitrary colour set as the scheme's text colour, so a cell in the plain colour can be told
// apart from kColourDone, kColourFailed and kColourMerged.
constexpr Argb kScheme = 0xFF123456;

class Progress : public ::testing::Test {
protected:
    // The list, the running count, the scheme colour and the tool paths are shared by the whole
    // process, so each test starts from a known state, with any tool path an earlier case set
    // cleared.
    void SetUp() override {
        form().delete_all_rows(kDownloadList);
        running_transfers() = 0;
        scheme_text_colour() = kScheme;
        set_tool_paths({});
    }
    void TearDown() override {
        // Transfers or merges still running would write into the next test's list, so nothing is
        // torn down until they are done.
        ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
        set_tool_paths({});
    }

    // A row whose record names the file its transfer writes.
    int add_row(const std::string& media_path) {
        const int row = form().add_row(kDownloadList);
        Json record;
        // The 任务id is the row number; no state cell is written, so a fresh row's state reads
        // empty.
        record.parse(R"({"任务id":")" + std::to_string(row) + R"("})");
        record.set_text("视频路径", media_path);
        form().set_cell(kDownloadList, row, kRecordColumn, record.serialize());
        return row;
    }

    // Only row, kind and the two byte counts are set; elapsed_ms and speed keep ProgressReport's
    // defaults unless a test sets them.
    static ProgressReport report(int row, int kind, std::int64_t total, std::int64_t transferred) {
        ProgressReport r;
        r.row = row;
        r.kind = kind;
        r.total = total;
        r.transferred = transferred;
        return r;
    }

    static std::string state(int row) { return form().cell(kDownloadList, row, kStateColumn); }
    static Argb state_colour(int row) { return form().cell_colour(kDownloadList, row, kStateColumn); }

    // The two part files of one part, copied from the test media, and their rows (picture first).
    struct Pair {
        std::string picture, sound, merged;
        int picture_row, sound_row;
    };
    Pair make_pair(const std::string& folder) {
        std::filesystem::create_directories(folder);
        Pair p{folder + "/上S1E1.mp4.视频", folder + "/上S1E1.mp4.音频", folder + "/上S1E1.mp4", 0, 0};
        EXPECT_FALSE(test_media().picture.empty()) << "ffmpeg could not make the test media";
        std::filesystem::copy_file(test_media().picture, p.picture);
        std::filesystem::copy_file(test_media().sound, p.sound);
        p.picture_row = add_row(p.picture);
        p.sound_row = add_row(p.sound);
        return p;
    }
    static void finish(int row, const std::string& file) {
        // The file's real size is used for both total and transferred, so the end counts as a
        // complete transfer.
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
        on_transfer_progress(report(row, kTransferStarted, size, 0));
        on_transfer_progress(report(row, kTransferEnded, size, size));
    }

    TempHome home_;
};

TEST_F(Progress, CellsShowSizesTimeAndSpeed) {
    const int row = add_row("/x/a.mp4");
    // 1572864 bytes is 1.5 × 1048576, shown "1.50MB", and 786432 shows "0.75MB"; 2500 ms shows
    // whole seconds, "2秒"; a speed of 1536 shows as 1536 / 1024 = "1.5 MB/S".
    ProgressReport r = report(row, kTransferRunning, 1572864, 786432);
    r.elapsed_ms = 2500;
    r.speed = 1536.0f;
    on_transfer_progress(r);
    EXPECT_EQ(form().cell(kDownloadList, row, kSizeColumn), "1.50MB");
    EXPECT_EQ(form().cell(kDownloadList, row, kDoneColumn), "0.75MB");
    EXPECT_EQ(form().cell(kDownloadList, row, kTimeColumn), "2秒");
    EXPECT_EQ(form().cell(kDownloadList, row, kSpeedColumn), "1.5 MB/S");
    EXPECT_EQ(state(row), "正在下载");
}

TEST_F(Progress, StatesColoursAndTheRunningCount) {
    // Each sequence runs on its own row; after every report the state word, its colour and the
    // running count are checked, and the size cell keeps the scheme colour throughout.
    struct Step {
        int kind;
        std::int64_t total, transferred;
        std::string state;
        Argb colour;
        int running;
    };
    const Step one_file[] = {
        {kTransferStarted, 100, 0, "开始下载", kScheme, 1},
        {kTransferRunning, 100, 50, "正在下载", kScheme, 1},
        {kTransferEnded, 100, 100, "完成", kColourDone, 0},
    };
    // A read failure clears the state word but keeps the transfer counted; only the end, with 60
    // of 100 bytes, marks it failed and lowers the count.
    const Step cut_off[] = {
        {kTransferStarted, 100, 0, "开始下载", kScheme, 1},
        {kTransferReadFailed, 100, 60, "", kScheme, 1},
        {kTransferEnded, 100, 60, "失败下载", kColourFailed, 0},
    };
    // Without Content-Length the total is 0 and the end can never be told complete.
    const Step no_length[] = {
        {kTransferStarted, 0, 0, "开始下载", kScheme, 1},
        {kTransferEnded, 0, 4096, "失败下载", kColourFailed, 0},
    };
    for (const auto& steps : {std::vector<Step>(std::begin(one_file), std::end(one_file)),
                              std::vector<Step>(std::begin(cut_off), std::end(cut_off)),
                              std::vector<Step>(std::begin(no_length), std::end(no_length))}) {
        const int row = add_row("/x/one.mp4");
        for (const Step& s : steps) {
            on_transfer_progress(report(row, s.kind, s.total, s.transferred));
            EXPECT_EQ(state(row), s.state) << "kind " << s.kind;
            EXPECT_EQ(state_colour(row), s.colour) << "kind " << s.kind;
            EXPECT_EQ(form().cell_colour(kDownloadList, row, kSizeColumn), kScheme);
            EXPECT_EQ(running_transfers(), s.running) << "kind " << s.kind;
        }
    }
    const int row = add_row("/x/two.mp4");
    // An end with no start on a fresh row still writes "0.00MB" to the size cell.
    on_transfer_progress(report(row, kTransferEnded, 0, 0));
    EXPECT_EQ(form().cell(kDownloadList, row, kSizeColumn), "0.00MB");
    EXPECT_EQ(running_transfers(), 0);  // never below 0
}

TEST_F(Progress, StartResetsTheColoursOfAnEarlierFailure) {
    const int row = add_row("/x/again.mp4");
    // A failed end (3 of 10 bytes) sets kColourFailed; the new start must give the state its
    // scheme colour back.
    on_transfer_progress(report(row, kTransferStarted, 10, 0));
    on_transfer_progress(report(row, kTransferEnded, 10, 3));
    ASSERT_EQ(state_colour(row), kColourFailed);
    on_transfer_progress(report(row, kTransferStarted, 10, 0));
    EXPECT_EQ(state(row), "开始下载");
    EXPECT_EQ(state_colour(row), kScheme);
}

TEST_F(Progress, TransfersThatCouldNotStartSayDownloadFailed) {
    using namespace std::chrono_literals;
    FakeService service;
    service.answer("GET", "/gone", {.status = 404, .body = "not found"});
    const RefusedPort refused;
    const std::string folder = home_.path() + "/failed";
    std::filesystem::create_directories(folder);
    running_transfers() = 1;  // another transfer's: the failures must leave it alone
    const int missing = add_row(folder + "/a.mp4");
    const int unreachable = add_row(folder + "/b.mp4");
    for (int row : {missing, unreachable}) form().set_cell(kDownloadList, row, kSizeColumn, "before");
    // start_transfer returns 1 for both, yet one meets a 404 and the other a refused connection;
    // each row shows "下载失败", not the "失败下载" of a cut-off transfer, and its size cell is left as it
    // was.
    ASSERT_EQ(start_transfer(service.base_url() + "/gone", folder + "/a.mp4", on_transfer_progress, missing, ""), 1);
    ASSERT_EQ(start_transfer(refused.base_url() + "/b", folder + "/b.mp4", on_transfer_progress, unreachable, ""), 1);
    ASSERT_TRUE(wait_until_idle(60s));
    for (int row : {missing, unreachable}) {
        EXPECT_EQ(state(row), "下载失败");
        EXPECT_EQ(state_colour(row), kColourFailed);
        EXPECT_EQ(form().cell_colour(kDownloadList, row, kSizeColumn), kScheme);
        EXPECT_EQ(form().cell(kDownloadList, row, kSizeColumn), "before");
    }
    EXPECT_EQ(running_transfers(), 1);
}

TEST_F(Progress, EitherRowEndingLastMergesThePair) {
    for (bool picture_first : {true, false}) {
        const Pair p = make_pair(home_.path() + (picture_first ? "/a" : "/b"));
        // A merged file left from an earlier attempt is replaced.
        std::ofstream(p.merged) << "old";
        const int first = picture_first ? p.picture_row : p.sound_row;
        const int second = picture_first ? p.sound_row : p.picture_row;
        // The first row to end shows "完成" on its own; the pair is not merged until its partner has
        // ended too.
        finish(first, picture_first ? p.picture : p.sound);
        EXPECT_EQ(state(first), "完成");
        EXPECT_EQ(state_colour(first), kColourDone);
        finish(second, picture_first ? p.sound : p.picture);
        // After the merge both rows read "合并完成", the old merged file is replaced and the part
        // files are gone.
        ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
        for (int row : {first, second}) {
            EXPECT_EQ(state(row), "合并完成");
            EXPECT_EQ(state_colour(row), kColourMerged);
        }
        EXPECT_EQ(stream_types(p.merged), (std::vector<std::string>{"video", "audio"}));
        EXPECT_FALSE(std::filesystem::exists(p.picture));
        EXPECT_FALSE(std::filesystem::exists(p.sound));
        EXPECT_EQ(running_transfers(), 0);
    }
}

TEST_F(Progress, PairWithAFailedPartnerNeverMerges) {
    const Pair p = make_pair(home_.path() + "/c");
    // The sound ends with 4 of 10 bytes and so fails; the picture then ends whole but has no
    // finished partner to merge with.
    on_transfer_progress(report(p.sound_row, kTransferStarted, 10, 0));
    on_transfer_progress(report(p.sound_row, kTransferEnded, 10, 4));
    finish(p.picture_row, p.picture);
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(state(p.picture_row), "完成");
    EXPECT_EQ(state(p.sound_row), "失败下载");
    EXPECT_TRUE(std::filesystem::exists(p.picture));
    EXPECT_FALSE(std::filesystem::exists(p.merged));
}

TEST_F(Progress, FailedMergeSaysSoAndKeepsBothParts) {
    struct Case {
        std::string name;
        std::string ffmpeg;
        bool break_sound;
    };
    // One case points the tool path at a program that is not there; the other passes an empty path
    // and spoils the sound file instead.
    const Case cases[] = {{"missing", home_.path() + "/no/ffmpeg", false}, {"broken", "", true}};
    for (const Case& c : cases) {
        const Pair p = make_pair(home_.path() + "/" + c.name);
        if (c.break_sound) std::ofstream(p.sound, std::ios::trunc) << "not a media file";
        set_tool_paths({c.ffmpeg});
        finish(p.picture_row, p.picture);
        finish(p.sound_row, p.sound);
        ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
        // Either way both rows read "合并失败" in the failure colour, both part files remain and no
        // merged file appears.
        for (int row : {p.picture_row, p.sound_row}) {
            EXPECT_EQ(state(row), "合并失败") << c.name;
            EXPECT_EQ(state_colour(row), kColourFailed) << c.name;
        }
        EXPECT_TRUE(std::filesystem::exists(p.picture)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(p.sound)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(p.merged)) << c.name;
    }
}

TEST_F(Progress, NamesThatMeanSomethingToAShellMergeAsTheyAre) {
    const std::string trap = home_.path() + "/touched";
    // The folder name holds quotes, $(...), backticks, a semicolon, "-y" and a "concat:" address;
    // had any of it reached a shell, touch would have made trap, so its absence shows the names
    // were not run by one.
    const std::string folder = home_.path() + "/it's \"q\" $(touch " + trap + ") `touch " + trap + "`; -y concat:a|b";
    const Pair p = make_pair(folder);
    finish(p.picture_row, p.picture);
    finish(p.sound_row, p.sound);
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(state(p.sound_row), "合并完成");
    EXPECT_EQ(stream_types(p.merged), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(std::filesystem::exists(trap));
}

TEST_F(Progress, TwoTransfersOfAPairEndInTheMergedFile) {
    using namespace std::chrono_literals;
    FakeService service;
    // Each file is sent in small chunks with a 5 ms pause between them, so the two transfers run
    // side by side and report progress before they end.
    service.answer("GET", "/picture.m4s", {.body = read_bytes(test_media().picture), .chunk_size = 2048, .pause = 5ms});
    service.answer("GET", "/sound.m4s", {.body = read_bytes(test_media().sound), .chunk_size = 1024, .pause = 5ms});
    const std::string folder = home_.path() + "/pair";
    std::filesystem::create_directories(folder);
    const int picture_row = add_row(folder + "/上S1E1.mp4.视频");
    const int sound_row = add_row(folder + "/上S1E1.mp4.音频");
    ASSERT_EQ(start_transfer(service.base_url() + "/picture.m4s", folder + "/上S1E1.mp4.视频", on_transfer_progress,
                             picture_row, ""),
              1);
    ASSERT_EQ(start_transfer(service.base_url() + "/sound.m4s", folder + "/上S1E1.mp4.音频", on_transfer_progress,
                             sound_row, ""),
              1);
    // Once both transfers and the merge they lead to are done, both rows read "合并完成" and only the
    // merged file is left.
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(state(picture_row), "合并完成");
    EXPECT_EQ(state(sound_row), "合并完成");
    EXPECT_EQ(running_transfers(), 0);
    EXPECT_EQ(stream_types(folder + "/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/上S1E1.mp4.视频"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/上S1E1.mp4.音频"));
}

}  // namespace
}  // namespace velmora
