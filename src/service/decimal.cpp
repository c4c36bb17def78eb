#include "service/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {

std::int64_t to_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t seconds_to_ms(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Beyond a day a part is no longer a part: a mark past it is a wrong number, not a time.
    if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > 86400.0 * 30) {
        return -1;
    }
    return std::llround(seconds * 1000);
}

}  // namespace velmora
