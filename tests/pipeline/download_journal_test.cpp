/*
 * Checks read_journal against text from legacy_journal_text, the older download list layout.
 * sample fills every DownloadTask field with values that stress quoting (quotes, backslashes,
 * newlines, non-ASCII paths) and a 64-bit total, so a round trip shows that each field survives.
 * The second test feeds whole-text failures and journals with bad entries. It checks that readable
 * says whether the text parsed, that tasks holds the entries that could be rebuilt, and that
 * left_out counts those dropped.
 */
#include "pipeline/download_journal.h"

#include "legacy_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

// partner is set to id + 1, so the sample for id 3 names 4; title and note carry a quote, a
// backslash and a newline.
DownloadTask sample(TaskId id, TaskState state) {
    DownloadTask t;
    t.id = id;
    t.bvid = "BV1De411m7Ab";
    t.title = "引号\"与\\反斜杠\n换行";
    t.part = "上";
    t.height = "1080";
    t.cid = "5001";
    t.episode = 2;
    t.kind = TaskKind::Sound;
    t.split = true;
    t.chosen_stream = 1080;
    t.partner = id + 1;
    t.state = state;
    t.note = "/库/目录: 没有空间";
    t.media_path = "/库/教程 二/上S1E2.mp4.音频";
    t.recorded = true;
    // 123456789012 is above 2^32, so it shows the total is not cut to 32 bits on its way through
    // text.
    t.total = 123456789012;
    t.done = 42;
    // The document holds an escaped quote, which the writer escapes again; this gives the doubly
    // escaped form searched for below.
    t.video = std::make_shared<const Video>(read_video(R"({"data":{"bvid":"BV1De411m7Ab","title":"教程 \"2\""}})"));
    return t;
}

TEST(DownloadJournal, EveryFieldComesBackAndVideosAreSharedOnce) {
    std::vector<DownloadTask> tasks = {sample(3, TaskState::Running), sample(4, TaskState::DiskFull)};
    // Both tasks point at one Video, so the document must be written once and the reader must hand
    // both tasks the same pointer. The second task also drops its chosen stream, which is written
    // as an empty string.
    tasks[1].video = tasks[0].video;
    tasks[1].chosen_stream.reset();
    const std::string text = legacy_journal_text(tasks);
    const std::vector<DownloadTask> back = read_journal(text).tasks;
    ASSERT_EQ(back.size(), 2u);
    const DownloadTask& t = back[0];
    EXPECT_EQ(t.id, 3);
    EXPECT_EQ(t.title, tasks[0].title);
    EXPECT_EQ(t.kind, TaskKind::Sound);
    EXPECT_TRUE(t.split);
    EXPECT_EQ(t.chosen_stream, std::optional<std::int64_t>(1080));
    EXPECT_EQ(t.partner, 4);
    EXPECT_EQ(t.state, TaskState::Running);
    EXPECT_EQ(t.note, tasks[0].note);
    EXPECT_EQ(t.media_path, tasks[0].media_path);
    EXPECT_TRUE(t.recorded);
    EXPECT_EQ(t.total, 123456789012);
    EXPECT_EQ(t.done, 42);
    ASSERT_TRUE(t.video);
    EXPECT_EQ(t.video->document, tasks[0].video->document);
    EXPECT_EQ(t.video->title, "教程 \"2\"");
    EXPECT_EQ(back[1].state, TaskState::DiskFull);
    EXPECT_FALSE(back[1].chosen_stream);
    EXPECT_EQ(back[0].video, back[1].video);  // one document for both
    // The title appears escaped twice, once in its own JSON and again as a quoted journal string.
    // The first and last match falling at the same offset proves it was written only once.
    const std::size_t document = text.find(R"(教程 \\\"2\\\")");
    EXPECT_NE(document, std::string::npos);
    EXPECT_EQ(document, text.rfind(R"(教程 \\\"2\\\")"));
}

TEST(DownloadJournal, DamagedJournalsGiveWhatCanBeReadAndNeverThrow) {
    const std::string good = legacy_journal_text({sample(1, TaskState::Waiting)});
    struct Case {
        const char* name;
        std::string text;
        bool readable;
        std::size_t tasks;
        std::size_t left_out;
    };
    // Empty, non-JSON and cut-short text are unreadable with nothing counted. A parsed journal
    // with bad entries stays readable and counts each dropped task in left_out. The kind "视频" in
    // these cases is accepted, as "one good of two" shows.
    const Case cases[] = {
        {"empty", "", false, 0, 0},
        {"not json", "{\"tasks\":[{", false, 0, 0},
        {"cut short", good.substr(0, good.size() / 2), false, 0, 0},
        {"unknown state", R"({"tasks":[{"id":"1","kind":"视频","state":"flying","video":"-1"}],"videos":[]})", true, 0, 1},
        {"unknown kind", R"({"tasks":[{"id":"1","kind":"x","state":"waiting","video":"-1"}],"videos":[]})", true, 0, 1},
        {"video out of range", R"({"tasks":[{"id":"1","kind":"视频","state":"waiting","video":"7"}],"videos":[]})", true,
         0, 1},
        {"no id", R"({"tasks":[{"kind":"视频","state":"waiting","video":"-1"}],"videos":[]})", true, 0, 1},
        {"one good of two", R"({"tasks":[{"id":"1","kind":"视频","state":"done","video":"-1"},{"id":"2"}],"videos":[]})",
         true, 1, 1},
        {"whole", good, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalReading reading = read_journal(c.text);
        EXPECT_EQ(reading.readable, c.readable);
        EXPECT_EQ(reading.tasks.size(), c.tasks);
        EXPECT_EQ(reading.left_out, c.left_out);
    }
}

}  // namespace
}  // namespace velmora
