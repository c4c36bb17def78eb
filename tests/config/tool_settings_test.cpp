/*
 * Checks read_tool_settings: a value under the [工具] key ffmpeg wins over the one given, and an
 * empty value stays empty. Without that key, the given value comes back.
 */
#include "config/tool_settings.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"

namespace velmora {
namespace {

TEST(ToolSettings, NamedFfmpegWinsAndAMissingKeyKeepsTheOneGiven) {
    IniFile file;
    file.parse("[服务]\n主站=http://127.0.0.1:9\n[工具]\nffmpeg=/opt/ff/bin/ffmpeg\n");
    EXPECT_EQ(read_tool_settings(file), "/opt/ff/bin/ffmpeg");
    EXPECT_EQ(read_tool_settings(file, "/somewhere/else"), "/opt/ff/bin/ffmpeg");
    file.parse("[工具]\nffmpeg=\n");
    EXPECT_EQ(read_tool_settings(file, "/somewhere/else"), "");  // named empty: ffmpeg on PATH
    file.parse("[服务]\n主站=http://127.0.0.1:9\n");
    EXPECT_EQ(read_tool_settings(file, "/somewhere/else"), "/somewhere/else");
}

}  // namespace
}  // namespace velmora
