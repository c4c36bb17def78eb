/*
 * Caches stream-list answers per request key until shortly before the earliest deadline in their
 * addresses. The map lock only finds or creates a key's slot. A per-key lock is then held across
 * the request, so concurrent callers of one key wait and reuse the first caller's answer.
 */
#include "service/stream_list_memory.h"

#include <algorithm>

namespace velmora {

// Reads up to 12 digits after each "deadline=": "deadline=500" and "deadline=300" give 300, and
// zero or missing digits are skipped.
std::int64_t earliest_deadline(const std::string& answer_text) {
    std::int64_t earliest = 0;
    constexpr std::string_view kMark = "deadline=";
    for (std::size_t at = answer_text.find(kMark); at != std::string::npos; at = answer_text.find(kMark, at + 1)) {
        std::int64_t value = 0;
        std::size_t i = at + kMark.size();
        for (int digits = 0; i < answer_text.size() && digits < 12 && answer_text[i] >= '0' && answer_text[i] <= '9';
             ++i, ++digits) {
            value = value * 10 + (answer_text[i] - '0');
        }
        if (value > 0) earliest = earliest == 0 ? value : std::min(earliest, value);
    }
    return earliest;
}

ApiAnswer StreamListMemory::answer(const std::string& key, bool fresh, std::int64_t now,
                                   const std::function<ApiAnswer()>& ask) {
    std::shared_ptr<Kept> kept;
    {
        std::lock_guard lock(mutex_);
        std::shared_ptr<Kept>& slot = kept_[key];
        if (!slot) slot = std::make_shared<Kept>();
        kept = slot;
    }
    std::lock_guard lock(kept->mutex);
    if (!fresh && now < kept->until) return kept->answer;
    ApiAnswer asked = ask();
    // Only a list that names streams is kept: a refusal, and a risk-control challenge that says code 0, are
    // asked again by the next caller.
    const Json& list = asked.json;
    const bool usable = asked.error == HttpError::none && list.serialize_at("code") == "0" && !is_risk_refusal(list) &&
                        (!list.serialize_at("data.dash").empty() || list.count("data.durl") > 0);
    const std::int64_t deadline = earliest_deadline(asked.text);
    // A deadline of 10000 keeps the answer until 9700. With no deadline and now 1000, it is kept
    // until 2800. An unusable answer gets 0, so the next caller asks again.
    kept->until = !usable ? 0 : deadline > 0 ? deadline - kStreamListMargin : now + kStreamListLife;
    kept->answer = asked;
    return asked;
}

}  // namespace velmora
