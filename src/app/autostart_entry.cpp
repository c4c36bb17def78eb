/*
 * Builds the autostart entry's text from the program path, quoting the path for the Exec line, and
 * writes, checks or removes that entry.
 */
#include "app/autostart_entry.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "config/ini_file.h"
#include "foundation/home_folder.h"

namespace velmora {
namespace {

// An Exec argument: in double quotes when it holds a reserved character, with ", `, $ and \ escaped inside;
// then every "\" doubled and "%" written "%%", as string values and field codes of desktop entries ask.
std::string exec_argument(std::string_view path) {
    // Only these characters force quotes; "%" is not among them, so /x%y stays unquoted and
    // becomes /x%%y in the pass below.
    constexpr std::string_view reserved = " \t\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) == std::string_view::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // Runs over the already quoted text: /a b$c became "/a b\$c" above and ends here as "/a
    // b\\$c".
    std::string out;
    for (const char c : argument) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

}  // namespace

std::string autostart_entry_path() { return config_home() + "/autostart/velmora.desktop"; }

std::string autostart_entry_text(const std::string& program) {
    // A line break would end the Exec line early, so a path holding one yields no text, just as an
    // empty path does.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmora\n"
           "Exec=" + exec_argument(program) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_exists() {
    std::error_code error;
    return std::filesystem::is_regular_file(autostart_entry_path(), error);
}

bool write_autostart_entry(const std::string& program) {
    const std::string text = autostart_entry_text(program);
    IniFile entry;
    entry.parse(text);
    return !text.empty() && entry.save(autostart_entry_path());
}

bool remove_autostart_entry() {
    std::error_code error;
    // The removal's error is ignored and the result rests only on whether a regular file remains,
    // so an entry that was already missing counts as removed.
    std::filesystem::remove(autostart_entry_path(), error);
    return !autostart_entry_exists();
}

}  // namespace velmora
