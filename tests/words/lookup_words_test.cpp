// A failed request reaches the window and the terminal as values; these are the words they show.
#include "words/lookup_words.h"
#include "words/problem_words.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Each transport error maps to a fixed text, and none maps to empty so a caller can tell there is
// nothing to show; error_name labels a failing case.
TEST(LookupWords, TransportErrors) {
    const struct {
        HttpError error;
        const char* text;
    } cases[] = {
        {HttpError::none, ""},
        {HttpError::no_client, "无法发出请求"},
        {HttpError::no_connection, "无法连接"},
        {HttpError::timed_out, "连接超时"},
        {HttpError::cut_off, "连接中断"},
        {HttpError::certificate, "证书无效"},
        {HttpError::too_large, "答复过大"},
        {HttpError::other, "网络错误"},
    };
    for (const auto& c : cases) EXPECT_EQ(http_error_text(c.error), c.text) << error_name(c.error);
}

// The cases pin down which cause wins: a missing bvid first, then a transport error even with
// status 200 and part of a body, then a JSON body's code and message over the HTTP status, then
// the status for an empty or non-JSON body outside 200, and last the checks on a 200 body: empty,
// not JSON, a code without message, data without a video.
TEST(LookupWords, WhyAVideoCouldNotBeRead) {
    const struct {
        const char* name;
        std::string bvid;
        std::string answer;
        HttpError error;
        long status;
        const char* text;
    } cases[] = {
        {"no identifier", "", "", HttpError::none, 0, "链接中没有BV号"},
        {"timed out", "BV1Ab411c7Xy", "", HttpError::timed_out, 0, "连接超时"},
        // The transport's failure outweighs whatever part of an answer came.
        {"cut off", "BV1Ab411c7Xy", R"({"code":0,"da)", HttpError::cut_off, 200, "连接中断"},
        {"gateway page", "BV1Ab411c7Xy", "<html>blocked</html>", HttpError::none, 412, "HTTP 412"},
        {"empty error answer", "BV1Ab411c7Xy", "", HttpError::none, 503, "HTTP 503"},
        // The service's own refusal says more than its status.
        {"refusal with its status", "BV1Ab411c7Xy", R"({"code":-412,"message":"请求被拦截"})", HttpError::none, 412,
         "服务答复 -412 请求被拦截"},
        {"empty answer", "BV1Ab411c7Xy", "", HttpError::none, 200, "服务无应答"},
        {"not JSON", "BV1Ab411c7Xy", "<html>502</html>", HttpError::none, 200, "服务的答复无法识别"},
        {"code without message", "BV1Ab411c7Xy", R"({"code":-404})", HttpError::none, 200, "服务答复 -404"},
        {"no video in it", "BV1Ab411c7Xy", R"({"code":0,"data":{}})", HttpError::none, 200, "视频信息无法识别"},
    };
    for (const auto& c : cases) {
        // The case name is printed on failure, since the same bvid repeats across cases.
        EXPECT_EQ(problem_words(lookup_problem(c.bvid, c.answer, c.error, c.status)), c.text) << c.name;
    }
}

}  // namespace
}  // namespace velmora
