/*
 * Resolves the program's data and configuration folders from environment variables, read anew on
 * each call, falling back to the home directory from HOME, then from the password database, then
 * /tmp. ensure_home_folders builds the three subfolders under the data folder and reports whether
 * each now exists as a directory.
 */
#include "foundation/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velmora {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A lone "/" is kept; for example "/data//" becomes "/data".
std::string strip_final_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string user_home() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // Used when HOME is unset or empty.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

}  // namespace

std::string home_folder() {
    // VELMORA_HOME is taken as given, relative or absolute; only XDG_DATA_HOME must be absolute.
    if (std::string own = environment("VELMORA_HOME"); !own.empty()) return strip_final_slashes(own);
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (std::string data = environment("XDG_DATA_HOME"); !data.empty() && data.front() == '/') {
        return strip_final_slashes(data) + "/velmora";
    }
    return strip_final_slashes(user_home()) + "/.local/share/velmora";
}

std::string config_home() {
    if (std::string own = environment("XDG_CONFIG_HOME"); !own.empty() && own.front() == '/') {
        return strip_final_slashes(own);
    }
    return strip_final_slashes(user_home()) + "/.config";
}

bool ensure_home_folders() {
    const std::string home = home_folder();
    bool ok = true;
    for (const char* sub : {"/下载", "/头像", "/配置"}) {
        std::error_code error;
        std::filesystem::create_directories(home + sub, error);
        // Checks the result rather than the error from creation, so an existing folder counts as
        // success while a file in its place counts as failure.
        if (!std::filesystem::is_directory(home + sub, error)) ok = false;
    }
    return ok;
}

}  // namespace velmora
