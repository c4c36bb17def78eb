/*
 * Tests how load_tool_settings finds ffmpeg in the settings file: a path named under [工具] wins
 * over the path passed in, while a missing key returns the passed path and writes the key as
 * empty, which from then on means ffmpeg on PATH; other sections are kept byte for byte.
 */
#include "app/tool_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ini_file.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

class ToolSettings : public ::testing::Test {
  protected:
    TempHome home_;
    // Every test here writes and reads this one file inside its temporary home.
    std::string file_ = home_.path() + "/配置/Velmora配置.ini";
};

TEST_F(ToolSettings, NamedFfmpegIsUsedAndOtherSectionsStay) {
    std::filesystem::create_directories(home_.path() + "/配置");
    std::ofstream(file_) << "[服务]\n主站=http://127.0.0.1:9\n[工具]\nffmpeg=/opt/ff/bin/ffmpeg\n";
    EXPECT_EQ(load_tool_settings(file_), "/opt/ff/bin/ffmpeg");
    EXPECT_EQ(load_tool_settings(file_, "/somewhere/else"), "/opt/ff/bin/ffmpeg");  // the file's name wins
    EXPECT_NE(read_bytes(file_).find("主站=http://127.0.0.1:9"), std::string::npos);
}

TEST_F(ToolSettings, MissingKeyMeansPathAndIsWrittenEmpty) {
    std::filesystem::create_directories(home_.path() + "/配置");
    std::ofstream(file_) << "[服务]\n主站=http://127.0.0.1:9\n";
    // After this first call the file has gained the key, so the same call below returns "" instead
    // of the passed path.
    EXPECT_EQ(load_tool_settings(file_, "/somewhere/else"), "/somewhere/else");  // nothing named: it stays
    IniFile written;
    ASSERT_TRUE(written.load(file_));
    EXPECT_EQ(written.value("工具", "ffmpeg"), std::optional<std::string>(""));
    EXPECT_EQ(written.value("服务", "主站"), std::optional<std::string>("http://127.0.0.1:9"));
    // From now on the file names ffmpeg, as empty: ffmpeg on PATH.
    EXPECT_EQ(load_tool_settings(file_, "/somewhere/else"), "");
}

}  // namespace
}  // namespace velmora
