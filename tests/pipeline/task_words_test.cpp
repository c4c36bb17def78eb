// A transfer's failure reaches the task as a value; these are the words the list's tip and the terminal show.
#include "pipeline/task_words.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

// Each case pairs a problem with the exact text expected for it; an empty problem and an Addresses
// problem with no addresses both read as "", and the addresses join in their given order as "host:
// reason" parts split by "; ".
TEST(TaskWords, TransferProblemsReadAsTheyAlwaysDid) {
    // The name only labels a failing case in the test output; the text must match to the last
    // character, so any change in wording or punctuation fails here.
    const struct {
        const char* name;
        TransferProblem problem;
        const char* text;
    } cases[] = {
        {"nothing to tell", {}, ""},
        {"no address noted", {.kind = TransferProblemKind::Addresses}, ""},
        {"every address",
         {.kind = TransferProblemKind::Addresses,
          .addresses = {{.host = "a.cdn:443", .fault = AddressFault::Status, .status = 403},
                        {.host = "b.cdn", .fault = AddressFault::TimedOut},
                        {.host = "c.cdn", .fault = AddressFault::NoHost},
                        {.host = "d.cdn:8080", .fault = AddressFault::NoConnection},
                        {.host = "e.cdn", .fault = AddressFault::CutOff}}},
         "a.cdn:443: HTTP 403; b.cdn: 超时; c.cdn: 无法解析主机; d.cdn:8080: 无法连接; e.cdn: 连接中断"},
        {"full disk",
         {.kind = TransferProblemKind::System, .file = "/库/v.mp4.part", .error = ENOSPC},
         "/库/v.mp4.part: No space left on device"},
        {"no permission",
         {.kind = TransferProblemKind::System, .file = "/库/v.mp4", .error = EACCES},
         "/库/v.mp4: Permission denied"},
        {"another writer",
         {.kind = TransferProblemKind::LockedByOther, .file = "/库/v.mp4.part"},
         "/库/v.mp4.part: 另一个进程正在写入这个文件"},
        {"length",
         {.kind = TransferProblemKind::LengthMismatch, .file = "/库/v.mp4.part", .length = 30001, .announced = 20000},
         "/库/v.mp4.part: 长度 30001 与服务器给出的 20000 不符"},
        {"link", {.kind = TransferProblemKind::Symlink, .file = "/库/v.mp4"}, "/库/v.mp4: 是符号链接,不会写入"},
    };
    // The System cases expect the file, then ": ", then the usual message for their errno value.
    for (const auto& c : cases) EXPECT_EQ(transfer_problem_text(c.problem), c.text) << c.name;
}

}  // namespace
}  // namespace velmora
