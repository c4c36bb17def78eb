#include "pipeline/run_task.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>

#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/window_state.h"
#include "library/danmaku.h"
#include "library/layout.h"
#include "library/nfo.h"
#include "net/file_transfer.h"
#include "net/http_fetch.h"
#include "net/remote_size.h"
#include "net/service_hosts.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "pipeline/task_queue.h"
#include "service/decimal.h"
#include "service/streams.h"

namespace velmora {
namespace {

// The task's own values, read once from its record.
struct TaskValues {
    std::string bvid;
    std::string aid;
    std::string cid;
    int row = 0;
    std::string split;        // "真" or "假"
    std::string stream_kind;  // "视频" or "音频"
    bool chosen_source = false;
};

TaskValues read_values(const Json& task) {
    TaskValues v;
    v.bvid = unquote(task.serialize_at("data.bvid"));
    v.aid = task.serialize_at("data.aid");
    v.cid = unquote(task.serialize_at("cid序号"));
    v.row = static_cast<int>(to_integer(unquote(task.serialize_at("任务id"))));
    v.split = unquote(task.serialize_at("音视分离"));
    v.stream_kind = unquote(task.serialize_at("音视状态"));
    v.chosen_source = unquote(task.serialize_at("自定义源")) == "自定义源";
    return v;
}

Json fetch_json(const std::string& url, std::string* cookies) {
    FetchOptions options;
    options.cookies = cookies;
    Json answer;
    answer.parse(utf8_to_text(http_fetch(url, options)));
    return answer;
}

struct StreamPair {
    std::string picture;
    std::string sound;
};

// The picture and sound the user asked for: by the coding setting, or, for a task queued with a chosen
// source, the stream picked in 下拉框_默认下载源 (quality id, plus 1000 for a coding other than AVC).
StreamPair choose_streams(const Json& answer, bool chosen_source) {
    Form& f = form();
    if (!chosen_source) {
        // Nothing chosen counts as the first choice, H.264, rather than pointing at a second stream.
        const std::string index = f.selected("下拉框_默认编码") <= 0 ? "0" : "1";
        return {answer.get_text("data.dash.video[" + index + "].baseUrl"),
                answer.get_text("data.dash.audio[" + index + "].baseUrl")};
    }
    const std::int64_t data = f.combo_item("下拉框_默认下载源", f.selected("下拉框_默认下载源")).data;
    const std::string prefix = data > 1000 ? "hev" : "avc";
    const std::string wanted_id = std::to_string(data > 1000 ? data - 1000 : data);

    const std::size_t count = answer.count("data.dash.video");
    if (count == 0) return {};
    const std::string sound = answer.get_text("data.dash.audio[0].baseUrl");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string element = "data.dash.video[" + std::to_string(i) + "]";
        const std::string codecs = answer.get_text(element + ".codecs");
        if (codecs.substr(0, 3) == prefix && answer.serialize_at(element + ".id") == wanted_id) {
            return {answer.get_text(element + ".baseUrl"), sound};
        }
    }
    return {answer.get_text("data.dash.video[0].baseUrl"), sound};
}

// Writes the bytes under a temporary name and renames it into place, so that a second worker of the same
// video, or a reader, never sees a half-written side file.
bool write_whole_file(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> serial{0};
    const std::string temporary = path + ".tmp" + std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void write_nfo(const LibraryPaths& paths, const std::string& task_text) {
    if (file_exists(paths.nfo_file)) return;
    write_whole_file(paths.nfo_file, text_to_utf8(build_nfo(task_text)));
}

// Up to three fetches while the size disagrees with what the server reports; the third stays unchecked. A
// fetch that brought nothing writes nothing, so a later task of the video tries again.
void write_cover(const LibraryPaths& paths, const Json& task) {
    if (file_exists(paths.cover_file)) return;
    const std::string url = task.get_text("data.pic");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string bytes = http_fetch(url);
        if (bytes.empty() || !write_whole_file(paths.cover_file, bytes)) return;
        if (attempt < 3 && remote_size_matches(url, paths.cover_file)) return;
    }
}

// The subtitle and the comment document it was made from. A document that could not be fetched or inflated
// writes neither, so the part is not left with an empty subtitle that would never be fetched again.
void write_danmaku(const LibraryPaths& paths, const TaskValues& values) {
    if (file_exists(paths.ass_file)) return;
    const std::string document = inflate_raw(http_fetch(service_hosts().comment + "/" + values.cid + ".xml"));
    if (document.empty()) return;
    write_whole_file(paths.ass_file, danmaku_to_ass(document, values.cid, values.bvid));
    write_whole_file(paths.xml_file, document);
}

void set_state(Form& f, int row, const std::string& state) {
    f.set_cell(kDownloadList, row, kStateColumn, state);
}

// The worker's last touch of the row: the scheme's colour, and crimson for the state cell until the
// transfer's first report sets its own colours.
void colour_row(Form& f, int row, Argb state_colour) {
    f.set_row_colour(kDownloadList, row, scheme_text_colour().load());
    f.set_cell_colour(kDownloadList, row, kStateColumn, state_colour);
}

// Stores the target path in the record and the record in the row's hidden column. list_lock held.
void record_path(Form& f, Json& task, int row, const std::string& media_file) {
    // The record stores texts verbatim; doubled backslashes make it a proper JSON string that reads back as
    // the path.
    task.set_text("视频路径", escape_backslashes(media_file, 1));
    f.set_cell(kDownloadList, row, kRecordColumn, task.serialize());
}

std::atomic<int>& preparing_count() {
    static std::atomic<int> count{0};
    return count;
}

class PreparingMark {
  public:
    PreparingMark() { preparing_count().fetch_add(1); }
    PreparingMark(const PreparingMark&) = delete;
    PreparingMark& operator=(const PreparingMark&) = delete;
    ~PreparingMark() { preparing_count().fetch_sub(1); }
};

}  // namespace

int preparing_workers() {
    return preparing_count().load();
}

std::string worker_header_text() {
    return "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:46.0) Gecko/20100101 Firefox/46.0\r\n"
           "Accept:text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
           "application/signed-exchange;v=b3;q=0.9\r\n"
           "referer: " +
           service_hosts().main_site + "/";
}

void run_task() {
    // Counted before the pop, so a task taken from the queue is always counted, as waiting or as preparing.
    const PreparingMark preparing;
    std::optional<std::string> popped = task_queue().pop();
    if (!popped) return;
    const std::string& task_text = *popped;
    Json task;
    task.parse(task_text);
    const TaskValues values = read_values(task);
    Form& f = form();

    std::string cookies = f.text("编辑框_cookies");
    const bool apart = values.split == "真" && !cookies.empty();
    const bool picture = values.stream_kind == "视频";

    // A pair queued apart that has to be fetched as one file: the picture row fetches the file holding both,
    // and the sound row must not start a second transfer into the same file.
    if (values.split == "真" && !apart && !picture) {
        const LibraryPaths paths = library_paths(task, "", layout_settings());
        create_library_folders(paths);
        std::lock_guard lock(list_lock());
        record_path(f, task, values.row, paths.media_file);
        set_state(f, values.row, kStateInPictureFile);
        colour_row(f, values.row, scheme_text_colour().load());
        return;
    }

    std::string stream_url;
    std::string_view suffix;
    Json answer;
    if (apart) {
        answer = fetch_json(separate_streams_address(values.cid, values.bvid, values.aid), &cookies);
        const StreamPair streams = choose_streams(answer, values.chosen_source);
        stream_url = picture ? streams.picture : streams.sound;
        suffix = picture ? kPictureSuffix : kSoundSuffix;
    } else {
        answer = fetch_json(service_hosts().api + "/x/player/playurl?avid=" + values.aid +
                                "&cid=" + values.cid + "&qn=1&type=&otype=json&platform=html5&high_quality=1",
                            nullptr);
        stream_url = answer.get_text("data.durl[0].url");
    }

    if (values.split == "假" && answer.get_text("message") != "0") {
        std::lock_guard lock(list_lock());
        f.set_cell(kDownloadList, values.row, kRecordColumn, task_text);
        set_state(f, values.row, "下载:" + answer.get_text("message"));
        colour_row(f, values.row, kColourFailed);
        return;
    }

    const LibraryPaths paths = library_paths(task, suffix, layout_settings());
    create_library_folders(paths);
    write_nfo(paths, task_text);
    write_cover(paths, task);
    write_danmaku(paths, values);

    // The size probe can take seconds on a slow server; it runs before the lock, so the window's own actions
    // that take list_lock (queueing, 重新下载, 清空列表) never wait for it.
    const bool present = remote_size_matches(stream_url, paths.media_file);
    // Held across the start, so that the transfer's first report comes after this row's state is written.
    std::lock_guard lock(list_lock());
    record_path(f, task, values.row, paths.media_file);
    if (present) {
        set_state(f, values.row, "已存在");
    } else if (start_transfer(stream_url, paths.media_file, on_transfer_progress, values.row,
                              worker_header_text()) != 1) {
        set_state(f, values.row, kStateStartFailed);
    }
    colour_row(f, values.row, kColourFailed);
}

}  // namespace velmora
