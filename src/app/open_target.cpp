/*
 * Checks a target before handing it to desktop.open, and turns each way of failing into its own 失败
 * notice. The failures are an empty target, a folder or file that is not there, and a target no
 * handler accepts. The function returns true only when desktop.open accepts the target.
 */
#include "app/open_target.h"

#include <filesystem>
#include <system_error>

namespace velmora {

bool open_or_explain(Desktop& desktop, const std::string& target, OpenWhat what) {
    // With the error_code overloads, the filesystem checks return false on an error rather than
    // throwing.
    std::error_code error;
    const std::filesystem::path path(target);
    // Addresses are excluded here so that an empty address gets its own prompt to fill in the emby
    // address.
    if (target.empty() && what != OpenWhat::Address) {
        desktop.show_notice("还没有文件可以打开", "失败");  // a task no worker has laid out yet
        return false;
    }
    switch (what) {
        case OpenWhat::Folder:
            if (!std::filesystem::is_directory(path, error)) {
                desktop.show_notice("文件夹不存在: " + target, "失败");
                return false;
            }
            if (desktop.open(target)) return true;
            desktop.show_notice("无法打开文件夹: 桌面没有可用的文件管理器", "失败");
            return false;
        case OpenWhat::Video:
            if (!std::filesystem::is_regular_file(path, error)) {
                // The notice names only the file, not its folder.
                desktop.show_notice("视频文件还不存在: " + path.filename().string(), "失败");
                return false;
            }
            if (desktop.open(target)) return true;
            desktop.show_notice("无法播放: 桌面没有可用的视频播放器", "失败");
            return false;
        case OpenWhat::Address:
            if (target.empty()) {
                desktop.show_notice("请先填写emby地址", "失败");
                return false;
            }
            if (desktop.open(target)) return true;
            desktop.show_notice("无法打开网址: 桌面没有可用的浏览器", "失败");
            return false;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

}  // namespace velmora
