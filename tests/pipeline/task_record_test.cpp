// The task record as the list shows and copies it: the video's document with the task's keys after its members.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/json.h"
#include "foundation/text.h"
#include "pipeline/download_task.h"

namespace velmora {
namespace {

// The record as the document read whole and given the task's keys one by one makes it.
std::string read_and_set(const DownloadTask& t) {
    Json record;
    if (t.video) record.parse(t.video->document);
    record.set_text("cid序号", t.cid);
    record.set_text("视频part", t.part);
    record.set_text("任务id", std::to_string(t.id));
    record.set_text("分集序号", std::to_string(t.episode));
    record.set_text("音视分离", t.split ? "真" : "假");
    record.set_text("音视状态", t.kind == TaskKind::Sound ? "音频" : "视频");
    if (t.chosen_stream) record.set_text("自定义源", "自定义源");
    if (!t.media_path.empty()) record.set_text("视频路径", escape_backslashes(t.media_path, 1));
    return record.serialize();
}

std::shared_ptr<const Video> video_of(const std::string& text) {
    Json document;
    document.parse(text);
    return std::make_shared<const Video>(read_video(document, document.serialize()));
}

TEST(TaskRecord, IsTheDocumentWithTheTaskKeys) {
    struct Case {
        const char* name;
        std::string document;  // empty: no video
        bool split;
        std::optional<std::int64_t> chosen;
        std::string path;
    };
    const Case cases[] = {
        {"no video", "", false, {}, ""},
        {"empty document", "{}", false, {}, ""},
        {"one file, not laid out", R"({"code":0,"data":{"title":"教程 \"2\" \\ \u2028","pages":[{"cid":1}]}})", false,
         {}, ""},
        {"a half, chosen, laid out", R"({"code":0,"data":{"bvid":"BV1"}})", true, 1080, R"(/库/a\b/上S1E1.mp4.视频)"},
        // A document that holds one of the keys gets it replaced where it stands, never twice.
        {"key in the document", R"({"视频part":"old","data":{"任务id":"9"}})", true, {}, "/库/x.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadTask t;
        t.id = 12;
        t.cid = "5001";
        t.part = R"(上 "1" \ 集)";
        t.episode = 3;
        t.split = c.split;
        t.kind = c.split ? TaskKind::Sound : TaskKind::Whole;
        t.chosen_stream = c.chosen;
        t.media_path = c.path;
        if (!c.document.empty()) t.video = video_of(c.document);
        const std::string record = task_record(t);
        EXPECT_EQ(record, read_and_set(t));
        Json back;
        ASSERT_TRUE(back.parse(record));
        EXPECT_EQ(back.get_text("任务id"), "12");
        EXPECT_EQ(back.get_text("视频路径"), c.path);
    }
}

}  // namespace
}  // namespace velmora
