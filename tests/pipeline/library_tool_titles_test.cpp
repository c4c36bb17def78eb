// The media server's answers become words only here, the same for the window and the terminal.
#include "pipeline/library_tool_titles.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Each case pairs a ServerProblem, its unset fields left at their defaults, with the exact words
// expected: a bare status reads "HTTP <n>", and a transport error gives its name in parentheses.
TEST(LibraryToolTitles, ServerProblemsReadAsTheyAlwaysDid) {
    const struct {
        ServerProblem problem;
        const char* text;
    } cases[] = {
        {{.status = 401}, "HTTP 401"},
        {{.status = 200, .unreadable_list = true}, "人物列表无法识别"},
        {{.error = HttpError::no_connection}, "媒体服务器无应答(no connection)"},
        {{.error = HttpError::timed_out}, "媒体服务器无应答(timed out)"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_problem_text(c.problem), c.text);
}

TEST(LibraryToolTitles, UploadFailuresNameTheirReason) {
    EXPECT_EQ(upload_failure_reason(UploadOutcome::missing, 0), "没有头像文件");
    EXPECT_EQ(upload_failure_reason(UploadOutcome::refused, 500), "HTTP 500");
    // A refusal with status 0 means no reply came, so it reads as no answer rather than "HTTP 0".
    EXPECT_EQ(upload_failure_reason(UploadOutcome::refused, 0), "媒体服务器无应答");
    // An unread person list ends the title with the words of its list problem, here "HTTP 403".
    const UploadCounts unread{.list_read = false, .list_problem = {.status = 403}};
    EXPECT_EQ(upload_end_title(unread), "上传头像失败，无法读取emby人物列表: HTTP 403");
}

}  // namespace
}  // namespace velmora
