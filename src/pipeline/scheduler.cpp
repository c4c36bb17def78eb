#include "pipeline/scheduler.h"

#include <mutex>
#include <string>

#include "foundation/regex.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "pipeline/progress.h"
#include "pipeline/run_task.h"
#include "pipeline/task_queue.h"
#include "service/decimal.h"
#include "service/video_details.h"

namespace velmora {
namespace {

constexpr const char* kMaxThreads = "编辑框_最大线程";

// The title the last running transfer leaves behind; only this one is restored when the count falls to 0.
constexpr const char* kLastTransferTitle = "Velmora - 正在下载:1  剩余任务:0";

// The clipboard text the last watching tick saw. Only the window's thread touches it; the lock keeps a test
// that ticks from another thread honest.
std::mutex clipboard_mutex;
std::string last_clipboard_text;

void watch_clipboard() {
    const std::string text = desktop().clipboard_text();
    {
        std::lock_guard lock(clipboard_mutex);
        if (text == last_clipboard_text) return;
        last_clipboard_text = text;
    }
    Regex regex;
    regex.execute("BV[0-9a-zA-Z]{10}", text);
    if (regex.count() < 1) return;
    const std::string bvid = regex.match_text(1);
    if (bvid.size() != 12) return;
    Form& f = form();
    f.set_text("编辑框_解析链接", bvid);
    f.set_text("编辑框_解析下载", bvid);
    start_video_details();
}

}  // namespace

void on_scheduler_tick() {
    Form& f = form();
    const std::int64_t maximum = to_integer(f.text(kMaxThreads));
    const int running = running_transfers().load();
    if (running < maximum && task_queue().count() > 0) run_detached(run_task);

    if (running != 0) {
        set_window_title("正在下载:" + std::to_string(running) +
                         "  剩余任务:" + std::to_string(task_queue().count()));
    } else if (f.text("窗口EX1") == kLastTransferTitle) {
        set_window_title("");
    }

    if (f.checked("选择框_监控剪辑版")) watch_clipboard();
}

// Compared before adding, so a typed number at the integer limit cannot overflow.
void on_max_threads_plus() {
    const std::int64_t value = to_integer(form().text(kMaxThreads));
    form().set_text(kMaxThreads, value < 9 ? std::to_string(value + 1) : "10");
}

void on_max_threads_minus() {
    const std::int64_t value = to_integer(form().text(kMaxThreads));
    form().set_text(kMaxThreads, value > 2 ? std::to_string(value - 1) : "1");
}

}  // namespace velmora
