// How the download list shows a task's state: its word and its colour.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/download_list_presenter.h"

namespace velmora {
namespace {

// Each state is set on a bare task and its look is read back; a colour of std::nullopt means the
// state has no colour of its own, as for 解析失败, which is a failure yet stays uncoloured.
TEST(StateLook, WordsAndColoursOfEveryState) {
    struct Case {
        TaskState state;
        std::string word;
        std::optional<Argb> colour;
    };
    const Case cases[] = {
        {TaskState::Waiting, "", std::nullopt},
        {TaskState::Repeat, "重新下载", std::nullopt},
        {TaskState::LookupFailed, "解析失败: 超时", std::nullopt},
        {TaskState::ServiceRefused, "下载:啥都木有", kColourFailed},
        {TaskState::InPictureFile, "无需下载", std::nullopt},
        {TaskState::Exists, "已存在", std::nullopt},  // neutral: nothing went wrong
        {TaskState::StartFailed, "下载失败: 超时", kColourFailed},
        {TaskState::Started, "开始下载", std::nullopt},
        {TaskState::Running, "正在下载", std::nullopt},
        {TaskState::Done, "完成", kColourDone},
        {TaskState::Failed, "下载失败: 超时", kColourFailed},
        {TaskState::Merging, "开始合并", std::nullopt},
        {TaskState::Merged, "合并完成", kColourMerged},
        {TaskState::MergeFailed, "合并失败: 超时", kColourFailed},
    };
    // Only states that is_failure names get a problem, so the failure words end in the problem's
    // short words, here a timed-out transfer read as "超时", as in "下载失败: 超时".
    for (const Case& c : cases) {
        DownloadTask task;
        task.state = c.state;
        // A failure has its problem; the state's word carries its short words.
        if (c.state == TaskState::ServiceRefused) {
            // A refusal shows the service's own detail after "下载:", not the transport words, so it
            // is set apart from the other failures.
            task.problem = {.kind = ProblemKind::ServiceRefused, .code = -404, .detail = "啥都木有"};
        } else if (is_failure(c.state)) {
            task.problem = {.kind = ProblemKind::Transport, .code = static_cast<std::int64_t>(TransportFault::TimedOut)};
        }
        const StateLook look = state_look(task);
        EXPECT_EQ(look.word, c.word) << c.word;
        EXPECT_EQ(look.colour, c.colour) << c.word;
    }
    // The exact constants are pinned too, so a change to them shows up here and not only through
    // the table.
    EXPECT_EQ(kColourDone, 0xFF00ACFFu);
    EXPECT_EQ(kColourFailed, 0xFFDC143Cu);
    EXPECT_EQ(kColourMerged, 0xFF7FFF00u);
}

}  // namespace
}  // namespace velmora
