// A failure reaches the words as a value; these are the words the list's cell and tip and the terminal show.
#include "words/problem_words.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "words/task_words.h"

namespace velmora {
namespace {

// Each case gives a transfer end and a problem record and checks the short words for the list cell
// and the full words with the host or file in front. With several addresses the last one decides:
// a 403 on a.cdn:443 followed by a timeout on e.cdn reads as the timeout. An empty problem falls
// back to the end's own words, and a System problem takes its text from the errno value.
TEST(ProblemWords, TransferEndsReadWithTheirPlace) {
    const struct {
        const char* name;
        TransferEnd end;
        TransferProblem problem;
        const char* short_words;
        const char* words;
    } cases[] = {
        {"the last address tells",
         TransferEnd::Failed,
         {.kind = TransferProblemKind::Addresses,
          .addresses = {{.host = "a.cdn:443", .fault = AddressFault::Status, .status = 403},
                        {.host = "e.cdn", .fault = AddressFault::TimedOut}}},
         "超时", "e.cdn: 连接超时"},
        {"refused by status",
         TransferEnd::Failed,
         {.kind = TransferProblemKind::Addresses,
          .addresses = {{.host = "a.cdn:443", .fault = AddressFault::Status, .status = 403}}},
         "HTTP 403", "a.cdn:443: HTTP 403"},
        {"no host",
         TransferEnd::Failed,
         {.kind = TransferProblemKind::Addresses, .addresses = {{.host = "c.cdn", .fault = AddressFault::NoHost}}},
         "无法解析主机", "c.cdn: 无法解析主机"},
        {"refused connection",
         TransferEnd::Failed,
         {.kind = TransferProblemKind::Addresses,
          .addresses = {{.host = "d.cdn:8080", .fault = AddressFault::NoConnection}}},
         "无法连接", "d.cdn:8080: 无法连接"},
        {"cut", TransferEnd::Failed,
         {.kind = TransferProblemKind::Addresses, .addresses = {{.host = "e.cdn", .fault = AddressFault::CutOff}}},
         "连接中断", "e.cdn: 连接中断"},
        {"tries ran out unnamed", TransferEnd::Failed, {}, "网络错误", "网络错误"},
        {"no length", TransferEnd::NoLength, {}, "服务器未给出长度", "服务器未给出长度"},
        {"error page", TransferEnd::NotAStream, {}, "服务器给出的不是视频流", "服务器给出的不是视频流"},
        {"no permission", TransferEnd::WriteFailed,
         {.kind = TransferProblemKind::System, .file = "/库/v.mp4", .error = EACCES},
         "Permission denied", "/库/v.mp4: Permission denied"},
        {"another writer", TransferEnd::WriteFailed,
         {.kind = TransferProblemKind::LockedByOther, .file = "/库/v.mp4.part"},
         "另一个进程正在写入", "/库/v.mp4.part: 另一个进程正在写入这个文件"},
        {"length", TransferEnd::NotAStream,
         {.kind = TransferProblemKind::LengthMismatch, .file = "/库/v.mp4.part", .length = 30001, .announced = 20000},
         "长度不符", "/库/v.mp4.part: 长度 30001 与服务器给出的 20000 不符"},
        {"link", TransferEnd::WriteFailed, {.kind = TransferProblemKind::Symlink, .file = "/库/v.mp4"}, "是符号链接",
         "/库/v.mp4: 是符号链接,不会写入"},
    };
    for (const auto& c : cases) {
        const TaskProblem problem = transfer_problem(c.end, c.problem);
        // Every listed case must yield a problem, including those whose problem record is empty.
        EXPECT_TRUE(problem) << c.name;
        EXPECT_EQ(problem_short_words(problem), c.short_words) << c.name;
        EXPECT_EQ(problem_words(problem), c.words) << c.name;
    }
}

TEST(ProblemWords, EveryKindSaysSomethingAndKeepsItsName) {
    // Casts each integer from 1 up to Earlier to a kind, so kind 0 is not checked; each must have
    // both texts, and its name must read back through problem_from_name as the same kind.
    for (int i = 1; i <= static_cast<int>(ProblemKind::Earlier); ++i) {
        const TaskProblem problem{.kind = static_cast<ProblemKind>(i)};
        EXPECT_FALSE(problem_short_words(problem).empty()) << i;
        EXPECT_FALSE(problem_words(problem).empty()) << i;
        EXPECT_EQ(problem_from_name(problem_name(problem.kind)), problem.kind) << i;
    }
}

TEST(ProblemWords, FullDiskAndMissingFfmpegNameWhatTheUserMustKnow) {
    // code and other are byte counts: 3 * 1048576 = 3145728 reads 3.00MB and 524288 reads 0.50MB,
    // two decimals each, with detail as the path in front.
    const TaskProblem full{.kind = ProblemKind::DiskFull, .code = 3 * 1048576, .other = 1048576 / 2, .detail = "/库"};
    EXPECT_EQ(problem_words(full), "/库: 磁盘已满: 需要 3.00MB, 剩余 0.50MB");
    const TaskProblem missing{.kind = ProblemKind::FfmpegMissing, .detail = "/opt/ffmpeg"};
    EXPECT_EQ(problem_words(missing), "找不到ffmpeg(/opt/ffmpeg),无法合并画面与声音");
}

// One state reads one way: a transfer that failed before or after its start says "下载失败" and why.
TEST(ProblemWords, AFailedStateCarriesItsShortReason) {
    // StartFailed and Failed share one word and one reason; the short reason after the colon comes
    // from the problem, here the TimedOut transport fault stored as its integer value in code.
    DownloadTask task;
    task.problem = {.kind = ProblemKind::Transport, .code = static_cast<std::int64_t>(TransportFault::TimedOut),
                    .detail = "cdn:443"};
    for (const TaskState state : {TaskState::StartFailed, TaskState::Failed}) {
        task.state = state;
        EXPECT_EQ(state_word(task), "下载失败: 超时");
        EXPECT_EQ(task_reason(task), "cdn:443: 连接超时");
    }
    // MergeFailed takes its short reason from the problem kind, here a missing ffmpeg.
    task.state = TaskState::MergeFailed;
    task.problem = {.kind = ProblemKind::FfmpegMissing, .detail = "ffmpeg"};
    EXPECT_EQ(state_word(task), "合并失败: 找不到ffmpeg");
    // For ServiceRefused the state word carries the service's own message, while task_reason puts
    // the code in front of it.
    task.state = TaskState::ServiceRefused;
    task.problem = {.kind = ProblemKind::ServiceRefused, .code = -10403, .detail = "抱歉您所在地区不可观看！"};
    EXPECT_EQ(state_word(task), "下载:抱歉您所在地区不可观看！");
    EXPECT_EQ(task_reason(task), "服务答复 -10403 抱歉您所在地区不可观看！");
}

}  // namespace
}  // namespace velmora
