#pragma once
// Enum values by stable name, as the store and the command line's JSON lines keep them: a table of pairs read
// both ways.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

template <typename Enum, std::size_t N>
const char* name_of(const std::pair<Enum, const char*> (&table)[N], Enum value) {
    for (const auto& [each, name] : table) {
        if (each == value) return name;
    }
    return "";
}

template <typename Enum, std::size_t N>
std::optional<Enum> value_of(const std::pair<Enum, const char*> (&table)[N], std::string_view name) {
    for (const auto& [each, each_name] : table) {
        if (name == each_name) return each;
    }
    return std::nullopt;
}

}  // namespace velmora
