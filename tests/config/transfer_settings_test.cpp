/*
 * Checks that read_transfer_tries and read_stall_seconds take an integer from the [下载] section
 * when it lies within bounds, and otherwise return the fallback they are given.
 */
#include "config/transfer_settings.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"

namespace velmora {
namespace {

TEST(TransferSettings, TriesFromTheFileWithinBoundsElseTheOneGiven) {
    struct Case {
        const char* text;
        int tries;
    };
    // 1 and 20 are kept, so both ends lie inside the range. 0, 21, the non-number 3x and a file
    // without the key all fall back to 5.
    const Case cases[] = {{"[下载]\n重试次数=3\n", 3},  {"[下载]\n重试次数=1\n", 1},  {"[下载]\n重试次数=20\n", 20},
                          {"[下载]\n重试次数=0\n", 5},  {"[下载]\n重试次数=21\n", 5}, {"[下载]\n重试次数=3x\n", 5},
                          {"[服务]\n主站=http://127.0.0.1:9\n", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile file;
        file.parse(c.text);
        EXPECT_EQ(read_transfer_tries(file, 5), c.tries);
    }
}

TEST(TransferSettings, StallLimitFromTheFileWithinBoundsElseTheOneGiven) {
    struct Case {
        const char* text;
        int seconds;
    };
    // 0 and 3601 lie outside the range and fall back to 30, as do the fraction 1.5 and a section
    // that lacks the key.
    const Case cases[] = {{"[下载]\n无数据超时(秒)=5\n", 5},    {"[下载]\n无数据超时(秒)=0\n", 30},
                          {"[下载]\n无数据超时(秒)=3601\n", 30}, {"[下载]\n无数据超时(秒)=1.5\n", 30},
                          {"[下载]\n重试次数=3\n", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile file;
        file.parse(c.text);
        EXPECT_EQ(read_stall_seconds(file, 30), c.seconds);
    }
}

}  // namespace
}  // namespace velmora
