#pragma once
// A fresh home folder for one test: a unique folder under the system's temporary folder, made the program's
// home through VELMORA_HOME, with its own configuration folder (XDG_CONFIG_HOME: the secret key, the autostart
// entry) inside it; removed with everything in it at the end.
#include <optional>
#include <string>

namespace velmora {

class TempHome {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome();

    const std::string& path() const { return path_; }  // no final "/"
    std::string config() const { return path_ + "/config"; }

private:
    std::string path_;
    std::optional<std::string> saved_;
    std::optional<std::string> saved_config_;
};

}  // namespace velmora
