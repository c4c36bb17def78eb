#pragma once
// The settings file's INI text, kept line by line so that writing one key leaves every other line, section
// and comment as it was. Text is UTF-8; keys and values are plain text.
//
// Rules, those of the usual profile functions: section and key names compare without regard to ASCII case;
// the first of repeated sections or keys wins; blanks around names and values are not part of them. A value
// whose own first or last character is a blank, or that begins and ends with a double quote, is written
// inside double quotes, and one pair of surrounding double quotes is removed on reading, so every value reads
// back as written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class IniFile {
  public:
    // A missing file reads as an empty document (true); false when the file exists but cannot be read whole:
    // no regular file, a read error, a zero byte or text that is not UTF-8. What was wrong goes to problem.
    bool load(const std::string& path, std::string* problem = nullptr);
    // Writes a temporary file beside the path and renames it over the old one, so a failed write never leaves
    // a half-written settings file. Creates the folder when missing. The file is its owner's alone (mode 0600):
    // it holds credentials. False when anything fails.
    bool save(const std::string& path) const;

    void parse(std::string_view text);
    std::string text() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The key's value when it is a whole number from low to high; otherwise the one given.
    int number(std::string_view section, std::string_view key, int low, int high, int otherwise) const;
    // False, with nothing changed, when the section or key name is unusable (empty, a line break, "]" in a
    // section, "=" in a key, blanks around it, a key starting with "[", ";" or "#") or the value holds a line
    // break.
    bool set_value(std::string_view section, std::string_view key, std::string_view value);
    // Key names of the section in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

  private:
    struct Line {
        std::string text;     // as in the file, without its line end
        std::string section;  // the section the line belongs to (a header belongs to its own section)
        bool header = false;
        std::string key;  // empty for headers, comments, blank and other lines
    };
    std::vector<Line> lines_;
    bool bom_ = false;
    bool crlf_ = false;
};

}  // namespace velmora
