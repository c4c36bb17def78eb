// A stream list is asked once while its addresses last: kept until a little before their deadline (or for a
// while when they name none), asked anew when its addresses failed, and never kept when it names no stream.
#include "service/stream_list_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

ApiAnswer answer_of(const std::string& text) {
    ApiAnswer answer;
    answer.text = text;
    answer.json.parse(text);
    return answer;
}

TEST(StreamListMemory, KeptWhileItsAddressesLast) {
    StreamListMemory memory;
    int asked = 0;
    const std::string list =
        R"({"code":0,"data":{"dash":{"video":[{"baseUrl":"https://cdn/p.m4s?deadline=10000&x=1"}],)"
        R"("audio":[{"baseUrl":"https://cdn/s.m4s?deadline=9000"}]}}})";
    const auto ask = [&] {
        ++asked;
        return answer_of(list);
    };
    struct Step {
        std::int64_t now;
        bool fresh;
        int asked;  // requests made so far
    };
    const Step steps[] = {
        {1000, false, 1},
        {2000, false, 1},                         // kept: both halves and the details page share it
        {9000 - kStreamListMargin - 1, false, 1},  // the earliest deadline, less the margin, not yet reached
        {9000 - kStreamListMargin, false, 2},      // about to expire: asked again
        {9000 - kStreamListMargin + 1, true, 3},   // its addresses failed: asked anew
    };
    for (const Step& step : steps) {
        EXPECT_EQ(memory.answer("k", step.fresh, step.now, ask).text, list);
        EXPECT_EQ(asked, step.asked) << step.now;
    }
    // Another request is another list.
    memory.answer("other", false, 1000, ask);
    EXPECT_EQ(asked, 4);
}

TEST(StreamListMemory, OnlyAListThatNamesStreamsIsKept) {
    struct Case {
        const char* what;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {"no deadline", R"({"code":0,"data":{"durl":[{"url":"https://cdn/a.mp4"}]}})", true},
        {"refused", R"({"code":-404,"message":"啥都木有"})", false},
        {"risk challenge with code 0", R"({"code":0,"data":{"v_voucher":"voucher_1"}})", false},
        {"no streams", R"({"code":0,"data":{}})", false},
    };
    for (const Case& c : cases) {
        StreamListMemory memory;
        int asked = 0;
        const auto ask = [&] {
            ++asked;
            return answer_of(c.text);
        };
        memory.answer("k", false, 1000, ask);
        memory.answer("k", false, 1001, ask);
        EXPECT_EQ(asked, c.kept ? 1 : 2) << c.what;
        if (c.kept) {
            memory.answer("k", false, 1000 + kStreamListLife, ask);
            EXPECT_EQ(asked, 2) << c.what;
        }
    }
}

TEST(StreamListMemory, EarliestDeadline) {
    EXPECT_EQ(earliest_deadline("a?deadline=300&b x?deadline=200 y?deadline=abc"), 200);
    EXPECT_EQ(earliest_deadline("no addresses"), 0);
}

}  // namespace
}  // namespace velmora
