#pragma once
// Decoding web pages by the character set they declare.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The bytes decoded from the named character set into program text (UTF-8, up to the first zero character);
// undecodable bytes become U+FFFD. gb2312 and gbk are read with the GB18030 decoder, which holds both.
// Absent when no decoder is known by that name: the name only ever chooses a decoder.
std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset);

}  // namespace velmora
