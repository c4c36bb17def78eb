#include "cli/progress_printer.h"

#include "words/task_words.h"

namespace velmora {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

}  // namespace

std::string progress_line(const DownloadTask& task) {
    std::string line = task.bvid;
    if (task.episode > 0) line += " P" + std::to_string(task.episode) + " " + kind_word(task.kind);
    const std::string word = state_word(task);
    line += " " + (word.empty() ? std::string("等待") : word);
    if (task.total > 0 || task.done > 0) {
        line += " " + megabytes_text(task.done) + "/" + megabytes_text(task.total) + " " + speed_text(task.speed);
    }
    return line;
}

ProgressPrinter::ProgressPrinter(std::FILE* out, bool live) : out_(out), live_(live) {}

void ProgressPrinter::update(const DownloadTask& task, bool state_changed) {
    std::lock_guard lock(mutex_);
    lines_[task.id] = progress_line(task);
    if (!live_) {
        // One line per change of state: an event that leaves the word as it was (a pair's merge told to each
        // half, a path laid out) says nothing new.
        std::string word = state_word(task);
        std::string& said = said_[task.id];
        if (state_changed && word != said) std::fprintf(out_, "%s\n", lines_[task.id].c_str());
        said = std::move(word);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!state_changed && now - last_redraw_ < kRedrawInterval) return;
    last_redraw_ = now;
    redraw();
}

void ProgressPrinter::finish() {
    std::lock_guard lock(mutex_);
    if (live_) redraw();
    std::fflush(out_);
}

void ProgressPrinter::redraw() {
    // Back to the first line drawn last time, then every line anew, each cleared to its end.
    if (drawn_ > 0) std::fprintf(out_, "\x1b[%dA", drawn_);
    for (const auto& [id, line] : lines_) std::fprintf(out_, "\r\x1b[2K%s\n", line.c_str());
    drawn_ = static_cast<int>(lines_.size());
    std::fflush(out_);
}

}  // namespace velmora
