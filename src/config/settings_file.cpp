#include "config/settings_file.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "config/secret_box.h"
#include "foundation/home_folder.h"

namespace velmora {
namespace {

// Held while a save re-reads and writes the file: a lock file beside it, since the file itself is replaced by a
// rename at every save and a lock on it would stay with the old file.
class FileLock {
  public:
    explicit FileLock(const std::string& path) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

// The bytes of a regular file; nothing when they cannot be read whole.
std::optional<std::string> file_bytes(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::string time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A name beside the file that nothing has yet.
std::string aside_name(const std::string& path, int n) {
    const std::string stem = path + ".unreadable-" + time_stamp();
    return n == 1 ? stem : stem + "-" + std::to_string(n);
}

// A copy of the bytes under a name of its own beside the file; the copy's path, or empty when none could be made.
std::string copy_aside(const std::string& path, const std::string& bytes) {
    for (int n = 1; n < 100; ++n) {
        const std::string name = aside_name(path, n);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = true;
        for (std::size_t written = 0; ok && written < bytes.size();) {
            const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) written += static_cast<std::size_t>(w);
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (ok) return name;
        ::unlink(name.c_str());
        return {};
    }
    return {};
}

}  // namespace

std::string settings_path() { return home_folder() + "/配置/Velmora配置.ini"; }

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

const std::string& SettingsFile::where() const {
    if (path_.empty()) path_ = settings_path();
    return path_;
}

std::string SettingsFile::path() const {
    std::lock_guard lock(mutex_);
    return where();
}

bool SettingsFile::load(IniFile& file) {
    std::string what;
    if (file.load(where(), &what)) return true;
    file.parse({});
    std::error_code error;
    const std::optional<std::string> bytes = file_bytes(where());
    // A file of the user's that this program may not read: no copy can be made, so it is not written over.
    held_ = !bytes && std::filesystem::is_regular_file(where(), error);
    if (held_) {
        problem_ = "配置文件无法读取(" + what + "),已使用默认设置,在能读取之前不会写入它: " + where();
        return false;
    }
    std::string copy;
    if (bytes) {
        if (*bytes == copied_) return false;  // kept already, and told
        copy = copy_aside(where(), *bytes);
        if (!copy.empty()) copied_ = *bytes;
    }
    problem_ = "配置文件无法读取(" + what + "),已使用默认设置: " + where();
    if (!copy.empty()) problem_ += ",原文件已另存为 " + copy;
    return false;
}

IniFile SettingsFile::read() {
    std::lock_guard lock(mutex_);
    if (load(last_read_)) problem_.clear();
    return last_read_;
}

bool SettingsFile::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::string SettingsFile::start_afresh() {
    std::lock_guard lock(mutex_);
    const FileLock file_lock(where());
    for (int n = 1; n < 100; ++n) {
        const std::string name = aside_name(where(), n);
        // A rename needs no read of the bytes, and keeps them as they are.
        if (::renameat2(AT_FDCWD, where().c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            held_ = false;
            problem_.clear();
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string SettingsFile::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

IniFile SettingsFile::last_read() const {
    std::lock_guard lock(mutex_);
    return last_read_;
}

void SettingsFile::remember(const std::vector<FileValue>& values) {
    std::lock_guard lock(mutex_);
    for (const FileValue& value : values)
        bases_[{value.section, value.key}] = {last_read_.value(value.section, value.key), value.text};
}

std::vector<FileValue> SettingsFile::save(const std::vector<FileValue>& values, bool& saved) {
    std::lock_guard lock(mutex_);
    saved = true;
    bool changed = false;
    for (const FileValue& value : values) changed = changed || bases_[{value.section, value.key}].text != value.text;
    if (!changed) return {};

    const FileLock file_lock(where());
    IniFile file;
    load(file);
    if (held_) {
        saved = false;  // its bytes are the user's until they can be read
        return {};
    }
    const std::map<Key, Base> before = bases_;
    std::vector<FileValue> taken;
    bool written = false;
    for (const FileValue& value : values) {
        Base& base = bases_[{value.section, value.key}];
        const std::optional<std::string> current = file.value(value.section, value.key);
        const bool mine = value.text != base.text;
        if (current && current != base.raw && !(mine && !value.text.empty())) {
            // Another program's value, newer than the one this program started from; only a value of this
            // program's own making since (a new login) goes over it, never an emptied one.
            const std::optional<std::string> text = value.sealed ? open_text(*current) : *current;
            base = {current, text.value_or("")};
            taken.push_back({value.section, value.key, base.text, value.sealed});
            continue;
        }
        base.raw = current;
        if (!mine) continue;
        const std::optional<std::string> raw = value.sealed ? seal_text(value.text) : value.text;
        if (!raw || !file.set_value(value.section, value.key, *raw)) {
            saved = false;
            continue;
        }
        base = {raw, value.text};
        written = true;
    }
    if (written && !file.save(where())) {
        saved = false;
        bases_ = before;  // nothing of this save reached the file: the next one tries again
        return {};
    }
    return taken;
}

}  // namespace velmora
