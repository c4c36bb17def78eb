/*
 * Makes a unique folder with mkdtemp and points VELMORA_HOME and XDG_CONFIG_HOME at it and its
 * config subfolder; the destructor restores each variable's earlier value or unsets it, then
 * deletes the folder.
 */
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
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_config_ = old;
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
}

TempHome::~TempHome() {
    if (saved_) ::setenv("VELMORA_HOME", saved_->c_str(), 1);
    else ::unsetenv("VELMORA_HOME");
    if (saved_config_) ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

}  // namespace velmora
