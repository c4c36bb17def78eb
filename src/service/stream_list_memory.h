#pragma once
// The stream lists asked in this run, kept while their addresses last, so that a part's picture and sound
// tasks, the size probe and the details page share one request instead of asking each on their own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service/service_gate.h"

namespace velmora {

// A kept list whose addresses name no deadline is asked again after this long.
inline constexpr std::int64_t kStreamListLife = 30 * 60;
// A list is asked again this long before its addresses' deadline, so a transfer does not start on addresses
// about to expire.
inline constexpr std::int64_t kStreamListMargin = 5 * 60;

class StreamListMemory {
  public:
    // The answer kept under the request's key while its addresses last, else the answer of ask (kept when it
    // says code 0 and names streams). Two callers asking one key at once share one request. fresh: the kept answer is dropped
    // and ask is called (the addresses it gave all failed). now: Unix seconds.
    ApiAnswer answer(const std::string& key, bool fresh, std::int64_t now, const std::function<ApiAnswer()>& ask);

  private:
    struct Kept {
        std::mutex mutex;  // held while the request is made
        ApiAnswer answer;
        std::int64_t until = 0;
    };
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Kept>> kept_;
};

// The earliest "deadline=" of the answer's addresses (Unix seconds), 0 when none names one.
std::int64_t earliest_deadline(const std::string& answer_text);

}  // namespace velmora
