#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velmora {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (const char* made = ::mkdtemp(pattern.data())) path_ = made;
    if (const char* old = std::getenv("VELMORA_HOME")) saved_ = old;
    ::setenv("VELMORA_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    if (saved_) ::setenv("VELMORA_HOME", saved_->c_str(), 1);
    else ::unsetenv("VELMORA_HOME");
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

}  // namespace velmora
