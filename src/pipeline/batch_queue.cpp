#include "pipeline/batch_queue.h"

namespace velmora {

BatchOutcome queue_batch(HeadlessCore& core, const BatchLink& link, std::optional<bool> split) {
    return queue_batch_link(link, core.settings.get().hosts, core.service_gate, core.settings.get().cookies,
                            [&core, split](const std::string& bvid) {
                                // A video the list has under way, or whose files are there, gets no second row.
                                return core.session.has_video(bvid) || core.session.queue_video(bvid, split);
                            });
}

}  // namespace velmora
