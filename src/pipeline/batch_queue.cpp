#include "pipeline/batch_queue.h"

namespace velmora {

BatchOutcome queue_batch(HeadlessCore& core, const BatchLink& link, std::optional<bool> split) {
    int present = 0;
    BatchOutcome outcome =
        queue_batch_link(link, core.settings.get().hosts, core.service_gate, core.settings.get().cookies,
                         [&core, split, &present](const std::string& bvid) {
                             // A video the list has under way, or whose files are there, gets no second row and
                             // is not counted as added.
                             if (!core.session.has_video(bvid)) return core.session.queue_video(bvid, split);
                             ++present;
                             return true;
                         });
    outcome.queued -= present;
    return outcome;
}

}  // namespace velmora
