#include "pipeline/progress.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "library/layout.h"
#include "pipeline/download_list.h"
#include "pipeline/merge.h"

namespace velmora {
namespace {

std::string megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

std::string seconds(std::int32_t milliseconds) { return std::to_string(milliseconds / 1000) + "秒"; }

std::string megabytes_per_second(float kib_per_second) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/S", static_cast<double>(kib_per_second) / 1024.0);
    return text;
}

std::string media_path_of_row(const Form& f, int row) {
    Json record;
    record.parse(f.cell(kDownloadList, row, kRecordColumn));
    return record.get_text("视频路径");
}

// The row's partner when this report completes a pair: the partner has ended "完成" and writes the other part
// file of the same part. -1 otherwise.
int completed_partner(const Form& f, int row) {
    const std::string path = media_path_of_row(f, row);
    const std::string partner_path = partner_file_of(path);
    if (partner_path.empty()) return -1;
    const int partner = path.ends_with(kPictureSuffix) ? row + 1 : row - 1;
    if (partner < 0 || f.cell(kDownloadList, partner, kStateColumn) != kStateDone) return -1;
    return media_path_of_row(f, partner) == partner_path ? partner : -1;
}

}  // namespace

std::atomic<int>& running_transfers() {
    static std::atomic<int> count{0};
    return count;
}

void on_transfer_progress(const ProgressReport& report) {
    Form& f = form();
    const int row = report.row;
    std::lock_guard lock(list_lock());

    if (report.kind == kTransferNotStarted) {
        // Nothing was fetched and the transfer never counted as running: the row says so as the worker does
        // when it cannot start one, and its cells keep what they had.
        f.set_cell(kDownloadList, row, kStateColumn, kStateStartFailed);
        f.set_row_colour(kDownloadList, row, scheme_text_colour().load());
        f.set_cell_colour(kDownloadList, row, kStateColumn, kColourFailed);
        return;
    }

    f.set_cell(kDownloadList, row, kSizeColumn, megabytes(report.total));
    f.set_cell(kDownloadList, row, kDoneColumn, megabytes(report.transferred));
    f.set_cell(kDownloadList, row, kTimeColumn, seconds(report.elapsed_ms));
    f.set_cell(kDownloadList, row, kSpeedColumn, megabytes_per_second(report.speed));

    std::string state;
    bool pair_completed = false;
    switch (report.kind) {
        case kTransferStarted:
            running_transfers().fetch_add(1);
            state = "开始下载";
            break;
        case kTransferRunning:
            state = "正在下载";
            break;
        case kTransferEnded:
            if (report.transferred == report.total) {
                state = kStateDone;
                pair_completed = completed_partner(f, row) >= 0;
            } else {
                state = "失败下载";
            }
            if (running_transfers().fetch_sub(1) <= 0) running_transfers().store(0);
            break;
        default:
            break;
    }

    if (pair_completed) {
        // Decided under the lock, so exactly one row of the pair starts the merge, whichever ends last.
        f.set_cell(kDownloadList, row, kStateColumn, "开始合并");
        run_detached([row] { merge_streams(row); });
        return;
    }
    const Argb scheme = scheme_text_colour().load();
    f.set_cell(kDownloadList, row, kStateColumn, state);
    f.set_row_colour(kDownloadList, row, scheme);
    f.set_cell_colour(kDownloadList, row, kStateColumn,
                      report.kind != kTransferEnded ? scheme : state == kStateDone ? kColourDone : kColourFailed);
}

}  // namespace velmora
