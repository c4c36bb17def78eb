/*
 * Builds the end-of-batch notice: the kind's bare completion text after a clean run, else that
 * text plus the queued count, any failed count and, for a broken listing, a bracketed reason.
 */
#include "words/batch_words.h"

#include "words/lookup_words.h"

namespace velmora {

std::string batch_completion_text(BatchKind kind, const BatchOutcome& outcome) {
    std::string text = kind == BatchKind::Favourites ? "任添加收藏夹完成" : "任务添加完成";
    if (outcome.failed == 0 && !outcome.listing_failed) return text;
    text += ":已添加" + std::to_string(outcome.queued) + "个视频";
    if (outcome.failed > 0) text += "," + std::to_string(outcome.failed) + "个解析失败";
    if (outcome.listing_failed) {
        text += ",列表读取失败";
        // The service's own reason, else what the request ran into.
        std::string why = outcome.refusal;
        if (why.empty()) why = http_error_text(outcome.error);
        // The status is the last resort: status 503 with no refusal and no transport error gives
        // "(HTTP 503)".
        if (why.empty() && outcome.status >= 400) why = "HTTP " + std::to_string(outcome.status);
        if (!why.empty()) text += "(" + why + ")";
    }
    return text;
}

}  // namespace velmora
