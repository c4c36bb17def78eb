#pragma once
// Numbers read from service answers, which arrive as JSON texts.
#include <cstdint>
#include <string_view>

namespace velmora {

// The decimal number at the start of the text (blanks and a sign allowed before the digits); an empty or
// non-numeric text gives 0, digits beyond the range of the type give its limit.
std::int64_t to_integer(std::string_view text);

// A time in seconds (whole or with a fraction, as the answers give it) in milliseconds; -1 when the text is no
// such number.
std::int64_t seconds_to_ms(std::string_view text);

}  // namespace velmora
