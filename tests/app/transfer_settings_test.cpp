/*
 * Tests load_transfer_tries: 重试次数 under [下载] is taken when it is a whole number from 1 to 20,
 * otherwise the given default, and a missing key is written back holding the default, beside the
 * sections already there.
 */
#include "app/transfer_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ini_file.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

TEST(TransferSettings, TriesFromTheFileWithinBoundsElseTheDefaultWrittenWhenMissing) {
    const TempHome home;
    const std::string file = home.path() + "/配置/Velmora配置.ini";
    std::filesystem::create_directories(home.path() + "/配置");
    struct Case {
        const char* text;
        int tries;
    };
    // 0 and 21 fall just outside the bounds and "3x" is not wholly a number, so each gives the
    // default 5.
    const Case cases[] = {{"[下载]\n重试次数=3\n", 3}, {"[下载]\n重试次数=1\n", 1},  {"[下载]\n重试次数=20\n", 20},
                          {"[下载]\n重试次数=0\n", 5}, {"[下载]\n重试次数=21\n", 5}, {"[下载]\n重试次数=3x\n", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(file) << c.text;
        EXPECT_EQ(load_transfer_tries(file, 5), c.tries);
    }
    std::ofstream(file) << "[服务]\n主站=http://127.0.0.1:9\n";
    EXPECT_EQ(load_transfer_tries(file, 5), 5);
    IniFile written;
    ASSERT_TRUE(written.load(file));
    EXPECT_EQ(written.value("下载", "重试次数"), std::optional<std::string>("5"));
    EXPECT_EQ(written.value("服务", "主站"), std::optional<std::string>("http://127.0.0.1:9"));
}

}  // namespace
}  // namespace velmora
