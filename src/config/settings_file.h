#pragma once
// The settings file as several programs share it: the window and velmora-cli read it at start and write back only
// what they changed. A save re-reads the file under a lock, so a value another program stored since (a login on
// the command line) is taken, never overwritten with an older or empty one.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/ini_file.h"

namespace velmora {

// The settings file in the home folder: 配置/Velmora配置.ini.
std::string settings_path();

// One key's value as the program holds it, in the file's text form. A sealed value is compared as its plain text
// and written sealed (secret_box.h).
struct FileValue {
    std::string section;
    std::string key;
    std::string text;
    bool sealed = false;

    bool operator==(const FileValue&) const = default;
};

class SettingsFile {
  public:
    // An empty path stands for the home folder's settings file (settings_path), as it is when first used.
    explicit SettingsFile(std::string path = {});
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    std::string path() const;

    // Reads the file whole. A missing file reads empty. A file that cannot be read whole reads empty too, and is
    // first copied aside (….unreadable-<time>) so that no later save loses it; problem() then names it. A file
    // whose bytes cannot be read at all (permission, I/O error) cannot be copied: it is held (held()).
    IniFile read();
    // The file exists but its bytes cannot be read: no save writes over it until a read succeeds or the user
    // starts afresh.
    bool held() const;
    // Moves a held file aside under a name of its own (….unreadable-<time>), bytes untouched, so that the
    // program's settings can be saved anew; the name it now has, or empty when it could not be moved.
    std::string start_afresh();
    // What was wrong with the file at the last read or save, naming the file; empty when nothing.
    std::string problem() const;
    // The document of the last read.
    IniFile last_read() const;

    // The values the program took from the last read: the base that later saves compare with. A key of another
    // program's writing is only ever replaced when the program changed its own value since.
    void remember(const std::vector<FileValue>& values);

    // Writes the values that differ from their base, after re-reading the file under an exclusive lock. A key
    // whose text in the file is no longer the base (another program wrote it) keeps that text unless this program
    // gave it a new value that is not empty; a text kept is returned (opened when sealed; empty when it cannot be
    // opened, the file keeping it) for the program to take. False in `saved` when the file could not be written,
    // or is held.
    std::vector<FileValue> save(const std::vector<FileValue>& values, bool& saved);

  private:
    struct Base {
        std::optional<std::string> raw;  // the key's text in the file as last seen, sealed as stored
        std::string text;                // the program's value then, plain
    };
    using Key = std::pair<std::string, std::string>;

    // Under mutex_: reads into file; an unreadable file is copied aside once and reads empty (false).
    bool load(IniFile& file);
    // Under mutex_: the path, settled at first use.
    const std::string& where() const;

    mutable std::string path_;
    mutable std::mutex mutex_;
    IniFile last_read_;
    std::string problem_;
    std::string copied_;  // the unreadable bytes already copied aside
    bool held_ = false;
    std::map<Key, Base> bases_;
};

}  // namespace velmora
