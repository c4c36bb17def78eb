#include "pipeline/task_worker.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <system_error>

#include "foundation/json.h"
#include "foundation/text.h"
#include "library/chapters.h"
#include "library/layout.h"
#include "net/http_fetch.h"
#include "net/part_file.h"
#include "net/remote_size.h"
#include "pipeline/side_files.h"
#include "service/pgc_season.h"
#include "service/streams.h"

namespace velmora {
namespace {

ApiAnswer fetch_json(const std::string& url, std::string* cookies, const ServiceHosts& hosts) {
    return fetch_answer(url, {.cookies = cookies, .extra_headers = page_request_headers(hosts)});
}

struct StreamPair {
    std::vector<std::string> picture;
    std::vector<std::string> sound;
};

// The picture and sound the user asked for: by the coding setting, or, for a task queued with a chosen
// source, the stream picked on the details page (quality code, plus 1000 for a coding other than AVC).
StreamPair choose_streams(const Json& answer, const DownloadTask& task, int codec) {
    if (!task.chosen_stream) {
        // Nothing chosen counts as the first choice, H.264, rather than pointing at a second stream.
        const std::string index = codec <= 0 ? "0" : "1";
        return {stream_addresses(answer, "data.dash.video[" + index + "]"),
                stream_addresses(answer, "data.dash.audio[" + index + "]")};
    }
    const std::int64_t data = *task.chosen_stream;
    const std::string prefix = data > 1000 ? "hev" : "avc";
    const std::string wanted_id = std::to_string(data > 1000 ? data - 1000 : data);

    const std::size_t count = answer.count("data.dash.video");
    if (count == 0) return {};
    const std::vector<std::string> sound = stream_addresses(answer, "data.dash.audio[0]");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string element = "data.dash.video[" + std::to_string(i) + "]";
        const std::string codecs = answer.get_text(element + ".codecs");
        if (codecs.substr(0, 3) == prefix && answer.serialize_at(element + ".id") == wanted_id) {
            return {stream_addresses(answer, element), sound};
        }
    }
    return {stream_addresses(answer, "data.dash.video[0]"), sound};
}

// The current form's pick: the chosen source, else the highest quality in the coding of the setting; the best
// sound either way.
StreamPair choose_best_streams(const Json& answer, const DownloadTask& task, int codec) {
    const StreamChoice choice = task.chosen_stream
                                    ? decode_stream_data(*task.chosen_stream)
                                    : StreamChoice{0, static_cast<Coding>(std::clamp(codec, 0, 2))};
    return {best_picture_addresses(answer, choice), best_sound_addresses(answer)};
}

// The task's video; a task restored without one lays out and describes an empty video, as it always did.
const Video& video_of(const DownloadTask& task) {
    static const Video none;
    return task.video ? *task.video : none;
}

// Lays out the video's folder and claims it with the NFO. A folder that another video's NFO claimed meanwhile
// (two videos of one cleaned title prepared at once) sends this task to its own folder. No problem: done.
TaskProblem lay_out(const DownloadTask& task, std::string_view suffix, const Settings& settings, LibraryPaths& paths) {
    const Video& video = video_of(task);
    for (int attempt = 0; attempt < 2; ++attempt) {
        paths = library_paths(video, task.part, task.episode, suffix, settings.layout());
        std::error_code error;
        if (!create_library_folders(paths, &error)) {
            return {.kind = ProblemKind::WriteError, .code = error.value(), .detail = paths.video_folder};
        }
        write_nfo(paths, video, task.cid, task.part, settings);
        const std::string owner = nfo_video_id(paths.nfo_file);
        if (owner.empty() || owner == video.bvid) break;
    }
    return folder_write_problem(paths.video_folder);
}

// The service's refusal in its answer: its code and the words given for it.
TaskProblem service_refusal(const Json& answer, std::string message) {
    std::int64_t code = 0;
    const std::string text = answer.serialize_at("code");
    std::from_chars(text.data(), text.data() + text.size(), code);
    return {.kind = ProblemKind::ServiceRefused, .code = code, .detail = std::move(message)};
}

bool fetched_apart(const DownloadTask& task, const Settings& settings) {
    return task.split && !settings.cookies.empty();
}

// The season's part (its episode) of a season's task; none for a video's task.
const VideoPart* episode_of(const DownloadTask& task) {
    const Video& video = video_of(task);
    if (video.season_id.empty()) return nullptr;
    for (const VideoPart& part : video.parts) {
        if (part.cid == task.cid) return &part;
    }
    return nullptr;
}

// The part's length as the details tell it; 0 when they do not.
std::int64_t part_length_ms(const DownloadTask& task) {
    for (const VideoPart& part : video_of(task).parts) {
        if (part.cid == task.cid && part.duration) return *part.duration * 1000;
    }
    return 0;
}

// The video the part is on the service: an episode's own, else the task's.
std::string part_bvid(const DownloadTask& task) {
    const VideoPart* episode = episode_of(task);
    return episode && !episode->bvid.empty() ? episode->bvid : task.bvid;
}

// The stream list of the task's part, in the form its fetching calls for: the one its partner task, the size
// probe and the details page share while its addresses last. fresh: asked anew.
ApiAnswer ask_streams(const DownloadTask& task, const Settings& settings, ServiceGate& gate, bool fresh = false) {
    if (const VideoPart* episode = episode_of(task)) {
        return request_episode_streams(settings.hosts, episode->episode_id, task.cid,
                                       fetched_apart(task, settings), settings.cookies, gate, fresh);
    }
    const std::string& aid = video_of(task).aid;
    if (fetched_apart(task, settings)) {
        return request_stream_list(settings.hosts, task.cid, task.bvid, aid, settings.cookies, gate, fresh);
    }
    // The session, when there is one, unlocks parts closed to visitors in this form too.
    const std::string url = settings.hosts.api + "/x/player/playurl?avid=" + aid + "&cid=" + task.cid +
                            "&qn=1&type=&otype=json&platform=html5&high_quality=1";
    return gate.stream_list("file " + url + "\n" + settings.cookies, fresh, [&] {
        std::string jar = settings.cookies;
        return fetch_json(url, jar.empty() ? nullptr : &jar, settings.hosts);
    });
}

std::vector<std::string> stream_addresses_in(const Json& answer, const DownloadTask& task,
                                             const Settings& settings) {
    if (!fetched_apart(task, settings)) return stream_addresses(answer, "data.durl[0]");
    const StreamPair streams = settings.hosts.form == ApiForm::Current
                                   ? choose_best_streams(answer, task, settings.codec)
                                   : choose_streams(answer, task, settings.codec);
    return task.kind != TaskKind::Sound ? streams.picture : streams.sound;
}

}  // namespace

std::vector<std::string> fresh_stream_addresses(const DownloadTask& task, const Settings& settings,
                                                ServiceGate& gate) {
    return stream_addresses_in(ask_streams(task, settings, gate, true).json, task, settings);
}

std::string worker_header_text(const ServiceHosts& hosts) {
    // The CDN serves streams to the main site's player only.
    return page_request_headers(hosts) + "\r\nAccept: */*";
}

TaskProblem folder_write_problem(const std::string& folder) {
    // Tried, not judged from the permission bits, which neither a read-only file system nor root obey.
    std::string probe = folder + "/.velmora-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return {.kind = ProblemKind::WriteError, .code = errno, .detail = folder};
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

WorkerPlan prepare_task(const DownloadTask& task, const Settings& settings, ServiceGate& gate) {
    const bool apart = fetched_apart(task, settings);
    const bool picture = task.kind != TaskKind::Sound;
    WorkerPlan plan;
    LibraryPaths paths;

    // A pair queued apart that has to be fetched as one file: the picture task fetches the file holding both,
    // and the sound task must not start a second transfer into the same file.
    if (task.split && !apart && !picture) {
        plan.problem = lay_out(task, "", settings, paths);
        plan.state = plan.problem ? TaskState::WriteFailed : TaskState::InPictureFile;
        plan.media_path = paths.media_file;
        return plan;
    }

    const std::string_view suffix = !apart ? std::string_view() : picture ? kPictureSuffix : kSoundSuffix;
    // A finished part (merged, or fetched as one file) is there whatever its size or quality: only the user's
    // 重新下载 replaces it, and then only once its replacement is complete. The task names the finished file,
    // so that it is never taken for a half waiting to be merged.
    paths = library_paths(video_of(task), task.part, task.episode, suffix, settings.layout());
    if (task.state != TaskState::Repeat && file_exists(merged_file_of(paths.media_file))) {
        plan.state = TaskState::Exists;
        plan.media_path = merged_file_of(paths.media_file);
        return plan;
    }

    const ApiAnswer asked = ask_streams(task, settings, gate);
    const Json& answer = asked.json;
    plan.urls = stream_addresses_in(answer, task, settings);
    if (plan.urls.empty() && asked.error != HttpError::none) {
        // No answer at all: nothing the service said, only what the request ran into.
        plan.state = TaskState::StartFailed;
        plan.problem = transport_problem(asked.error);
        return plan;
    }
    if (plan.urls.empty() && is_risk_refusal(answer)) {
        plan.state = TaskState::ServiceRefused;
        plan.problem = service_refusal(answer, kRiskRefusalReason);
        return plan;
    }
    // A season's episode refused (region, login, premium) is refused whichever way it is fetched.
    if ((!task.split || episode_of(task)) && answer.get_text("message") != "0") {
        plan.state = TaskState::ServiceRefused;
        plan.problem = service_refusal(answer, answer.get_text("message"));
        return plan;
    }
    plan.problem = lay_out(task, suffix, settings, paths);
    plan.media_path = paths.media_file;
    if (plan.problem) {
        plan.state = TaskState::WriteFailed;
        return plan;
    }
    write_cover(paths, video_of(task));
    // Once per part, by the task that fetches its picture; a subtitle or picture that cannot be had is told beside
    // the video, never instead of it.
    if (task.kind != TaskKind::Sound) {
        write_danmaku(paths, video_of(task), task.cid, part_bvid(task), settings);
        const VideoPart* episode = episode_of(task);
        // One answer lists the part's subtitles and its view points; a season's episode marks its opening and
        // ending in its stream answer instead.
        const PlayerInfo player = settings.subtitles || (apart && episode == nullptr)
                                      ? read_player_info(settings.hosts, part_bvid(task), task.cid, settings.cookies, gate)
                                      : PlayerInfo{};
        plan.note = write_subtitles(paths, task.cid, part_bvid(task), settings, gate, false, &player);
        if (apart) {
            plan.chapters = chapter_list(episode ? episode_clip_marks(answer) : player.view_points,
                                         part_length_ms(task));
        }
        const std::string picture = write_episode_picture(paths, video_of(task), task.cid, settings);
        if (!picture.empty()) plan.note += (plan.note.empty() ? "" : "; ") + picture;
    }
    // One probe decides both: a complete half under its name (a merge that did not happen), and the size the
    // stream must have.
    const std::int64_t size = plan.urls.empty() ? -1 : remote_size(plan.urls.front(), worker_header_text(settings.hosts));
    if (apart && size > 0 && local_file_size(paths.media_file) == std::to_string(size)) {
        plan.state = TaskState::Exists;
        remove_part(paths.media_file);  // a part left beside a complete half has nothing more to give
    }
    plan.expected_size = size > 0 ? size : -1;
    if (plan.urls.empty()) {
        // Nothing this program fetches: the service's refusal, no stream at all, or only the single-file form
        // where picture and sound were asked apart. The transfer then refuses to start, and this is why.
        const std::string code = answer.serialize_at("code");
        if (!code.empty() && code != "0") {
            plan.problem = service_refusal(answer, answer.get_text("message"));
        } else {
            plan.problem = {.kind = apart && answer.count("data.durl") > 0 ? ProblemKind::UnsupportedStreams
                                                                            : ProblemKind::NoStreams};
        }
    }
    return plan;
}

}  // namespace velmora
