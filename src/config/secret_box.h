#pragma once
// Credentials in the settings file are kept sealed with a key of the user's own, stored outside the home folder
// in $XDG_CONFIG_HOME/velmora/secret.key (mode 0600, made on first use). A sealed value starts with
// kSealedPrefix; any other value is a plain one, as a file written by hand holds it.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kSealedPrefix = "velmora-sealed:";

// $XDG_CONFIG_HOME/velmora/secret.key, or ~/.config/velmora/secret.key.
std::string secret_key_path();

// The sealed form of the text, making the key when there is none; nothing when no key can be had. An empty text
// stays empty: there is nothing to hide.
std::optional<std::string> seal_text(std::string_view text);
// A plain value as it stands; a sealed one opened, or nothing when it cannot be (no key, another key, damaged).
std::optional<std::string> open_text(std::string_view value);

}  // namespace velmora
