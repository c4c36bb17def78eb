/*
 * Turns the get command's links into queued downloads and reports how they ended. run_get writes
 * the command's overrides into the settings and checks the folder. It then resolves each link,
 * classifies it as a batch and queues every video the batch lists through one DownloadRun, whose
 * queue decides whether a video is added or already present. After the loop it waits for every
 * task, stops the run, reports failures and a summary on err, and picks the exit status.
 * finished_json renders one finished task as the JSON object the --json output prints.
 */
#include "cli/get_command.h"

#include <optional>
#include <vector>

#include "cli/download_run.h"
#include "cli/session_check.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "pipeline/batch_queue.h"
#include "service/batch_source.h"
#include "service/link_resolution.h"
#include "service/video_document.h"
#include "words/batch_words.h"
#include "words/problem_words.h"
#include "words/task_words.h"

namespace velmora {

namespace {

// The problem's fields as the store keeps them, and its words; null for a task without one.
std::string problem_json(const TaskProblem& problem) {
    // A problem that tests false is written as JSON null, so the "problem" field is there in every
    // line.
    if (!problem) return "null";
    return "{\"kind\":" + json_quote(problem_name(problem.kind)) + ",\"code\":" + std::to_string(problem.code) +
           ",\"other\":" + std::to_string(problem.other) + ",\"detail\":" + json_quote(problem.detail) +
           ",\"short\":" + json_quote(problem_short_words(problem)) + ",\"words\":" + json_quote(problem_words(problem)) +
           "}";
}

}  // namespace

std::string finished_json(const DownloadTask& task) {
    // A merged task reports the merged file derived from its media path; any other state reports
    // the media path as stored.
    const std::string path = task.state == TaskState::Merged ? merged_file_of(task.media_path) : task.media_path;
    return "{\"bvid\":" + json_quote(task.bvid) + ",\"part\":" + std::to_string(task.episode) +
           ",\"kind\":" + json_quote(kind_word(task.kind)) + ",\"state\":" + json_quote(state_name(task.state)) +
           ",\"label\":" + json_quote(state_word(task)) + ",\"path\":" + json_quote(path) +
           ",\"host\":" + json_quote(task.host) + ",\"reason\":" + json_quote(task_reason(task)) +
           ",\"problem\":" + problem_json(task.problem) + "}";
}

int run_get(HeadlessCore& core, const GetOptions& options, std::FILE* out, std::FILE* err) {
    // The overrides land in the settings before anything reads them, so the folder check, the
    // stream choice and the run below all see this run's thread limit, folder and codec.
    core.settings.update([&options](Settings& s) {
        if (options.threads) s.max_threads = *options.threads;
        if (options.folder) s.download_folder = *options.folder;
        if (options.codec) s.codec = *options.codec;
    });
    if (download_folder_missing(core.settings.get(), err)) return 2;
    const std::optional<std::int64_t> stream = chosen_stream(options, core.settings.get().codec);

    session_refused(core, err);
    // The run is made before the first link is queued, so it watches the session's events from the
    // first task on.
    DownloadRun run(core, options.json, out, err, options.quiet);
    int unreadable_links = 0;
    const ServiceHosts hosts = core.settings.get().hosts;
    std::vector<std::string> links;
    for (const std::string& argument : options.links) {
        for (std::string& link : split_links(argument)) links.push_back(std::move(link));
    }
    for (const std::string& link : links) {
        // A short link or an av number leads to the link it stands for; one that leads off the service's
        // hosts, or that the service does not know, is named with the reason.
        const ResolvedLink resolved = resolve_link(link, hosts, core.service_gate, core.settings.get().cookies);
        if (resolved.link.empty()) {
            std::fprintf(err, "无法解析链接: %s: %s\n", link.c_str(), resolved.refusal.c_str());
            ++unreadable_links;
            continue;
        }
        // A video, a space, a listing page, a space search or a list, as the window's batch box.
        BatchLink batch = classify_batch_link(resolved.link, hosts);
        if (batch.kind == BatchKind::Unknown) {
            std::fprintf(err, "无法解析链接: %s\n", link.c_str());
            ++unreadable_links;
            continue;
        }
        batch.whole_collection = options.whole_collection;
        // queue_batch_link counts every video it handed to queue, those already present included;
        // the growth of present_count is taken off. Example: a list of 5 with 2 already there
        // moves present_count from 3 to 5, so queued becomes 5 - 2 = 3.
        const int present_before = run.present_count();
        BatchOutcome outcome =
            queue_batch_link(batch, hosts, core.service_gate, core.settings.get().cookies,
                             [&](const std::string& bvid) { return run.queue(bvid, stream); });
        outcome.queued -= run.present_count() - present_before;  // what was there already was not added
        // A lone video, not widened to its collection, gets no batch line; its progress lines
        // speak for it.
        if (batch.kind == BatchKind::Video && !batch.whole_collection) continue;
        std::fprintf(err, "%s: %s\n", batch_completion_text(batch.kind, outcome).c_str(), batch.link.c_str());
        // A listing that could not be read counts like an unreadable link, so the exit status
        // becomes 1.
        if (outcome.listing_failed) ++unreadable_links;
    }

    const std::vector<DownloadTask> finished = run.wait();
    // finish halts the scheduler, so it comes only after wait has seen every task the run concerns
    // end.
    run.finish();
    const int failed = run.report_failures(finished);
    if (!options.quiet) std::fprintf(err, "%s\n", run.summary(finished).c_str());
    // The media server is asked to scan only when at least one finished task did not fail.
    if (static_cast<int>(finished.size()) > failed) refresh_media_server_after(core, err);
    // 0 only when no task failed, every link was read and the store never failed to be written;
    // otherwise 1 (a missing folder already returned 2 above).
    return failed + unreadable_links == 0 && !run.store_failed() ? 0 : 1;
}

}  // namespace velmora
