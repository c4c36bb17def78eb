#pragma once
// Turning one video into download tasks: a row of the download list and a queued task per stream to fetch.
#include <optional>
#include <string>

namespace velmora {

// Reads the video and, for each part, appends a row and queues its task; with split, a picture row followed
// directly by its sound row. split absent or false: split when 选择框_默认下载最高画质 is checked and
// 编辑框_cookies is not empty. chosen_source true marks the tasks to take the stream picked in
// 下拉框_默认下载源. True when the video could not be read: one row showing the identifier and "解析失败" was
// added instead.
bool queue_video(const std::string& bvid, std::optional<bool> split = {},
                 std::optional<bool> chosen_source = {});

// The click of 按钮_下载4K: queues the video named in 编辑框_解析链接, picture and sound apart, with the
// chosen stream, and tells the user.
void on_download_clicked();

}  // namespace velmora
