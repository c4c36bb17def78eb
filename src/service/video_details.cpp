#include "service/video_details.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/home_folder.h"
#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "foundation/window_state.h"
#include "net/http_fetch.h"
#include "service/decimal.h"
#include "service/streams.h"
#include "service/video_document.h"

namespace velmora {
namespace {

std::mutex& current_video_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& current_video_storage() {
    static std::string text;
    return text;
}

void set_current_video_text(std::string text) {
    std::lock_guard lock(current_video_mutex());
    current_video_storage() = std::move(text);
}

std::string json_text_unquoted(const Json& document, const std::string& path) {
    return unquote(document.serialize_at(path));
}

std::string copy_serialized(const Json& document, const std::string& path) {
    return document.get_object(path).serialize();
}

std::string integer_text(const Json& document, const std::string& path) {
    return std::to_string(to_integer(document.serialize_at(path)));
}

// The JSON text of the description with its escaped line breaks made real; other escapes stay.
std::string description_text(const Json& document) {
    return replace_pairs(json_text_unquoted(document, "data.desc"), {{"\\n", "\r\n"}, {"\\r", std::nullopt}});
}

// What a picture address gave, when it is a picture. An error page's body is no picture: a 404 answer must
// neither become a portrait file nor stand in a picture box.
std::string picture_at(const std::string& address) {
    std::string bytes = http_read(address);
    const auto starts = [&bytes](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && std::string_view(bytes).substr(at, magic.size()) == magic;
    };
    const bool picture = starts("\xFF\xD8\xFF") || starts("\x89PNG") || starts("GIF8") || starts("BM") ||
                         (starts("RIFF") && starts("WEBP", 8)) || starts("ftyp", 4);
    return picture ? bytes : std::string();
}

// The portrait file of a person for the media library. Written only when bytes arrived, so a failed fetch is
// tried again at the next lookup; an empty file, as a failed fetch used to leave, counts as missing.
// Returns the bytes when it fetched them.
std::optional<std::string> store_portrait(const std::string& name, const std::string& face_address) {
    const std::string file_name = sanitize_name(name, 0);
    if (file_name.empty()) return std::nullopt;
    const std::string folder = home_folder() + "/头像";
    const std::string path = folder + "/" + file_name + ".jpg";
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 &&
        !error) {
        return std::nullopt;
    }
    std::string bytes = picture_at(face_address);
    if (bytes.empty()) return bytes;

    std::filesystem::create_directories(folder, error);
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return bytes;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return bytes;
}

struct Outcome {
    bool failed = false;
    bool raise_window = false;
};

Outcome fill_details_page() {
    Form& page = form();
    const std::string bvid = find_bv_identifier(page.text("编辑框_解析链接"));
    if (bvid.empty()) return {true, false};

    VideoDocument video = read_video_document(bvid);
    set_current_video_text(video.text);
    if (!video.readable) return {true, false};
    const Json& doc = video.document;
    const Argb colour = scheme_text_colour().load();

    // Parts, then the streams of the selected part.
    page.clear_combo_items("下拉框_视频part");
    const std::size_t parts = doc.count("data.pages");
    for (std::size_t i = 0; i < parts; ++i) {
        page.add_combo_item("下拉框_视频part",
                            {doc.get_text("data.pages[" + std::to_string(i) + "].part"), 0, colour});
    }
    page.set_selected("下拉框_视频part", 0);
    const std::string index = std::to_string(page.selected("下拉框_视频part"));
    fill_stream_sources(unquote(copy_serialized(doc, "data.pages[" + index + "].cid")),
                        json_text_unquoted(doc, "data.bvid"), json_text_unquoted(doc, "data.aid"), colour);

    // People: the uploader, then the co-creators after the first staff entry (which is the uploader again).
    std::string names = json_text_unquoted(doc, "data.owner.name");
    std::string ids = doc.serialize_at("data.owner.mid");
    const std::string owner_face = json_text_unquoted(doc, "data.owner.face");
    std::optional<std::string> owner_portrait = store_portrait(names, owner_face);
    const std::size_t staff = doc.count("data.staff");
    for (std::size_t i = 1; staff > 1 && i < staff; ++i) {
        const std::string at = "data.staff[" + std::to_string(i) + "]";
        const std::string name = unquote(doc.get_text(at + ".name"));
        names += "/" + name;
        ids += "/" + unquote(copy_serialized(doc, at + ".mid"));
        store_portrait(name, unquote(doc.get_text(at + ".face")));
    }

    page.set_text("编辑框_视频标题", json_text_unquoted(doc, "data.title"));
    page.set_text("编辑框_视频分区", json_text_unquoted(doc, "data.tname"));
    page.set_text("编辑框_视频数", integer_text(doc, "data.videos"));
    page.set_text("编辑框_AID", doc.serialize_at("data.aid"));
    page.set_text("编辑框_CID", unquote(copy_serialized(doc, "data.pages[0].cid")));
    page.set_text("编辑框_UP名", names);
    page.set_text("编辑框_UPID", ids);
    page.set_text("编辑框_发布时间", publication_time_text(to_integer(copy_serialized(doc, "data.pubdate"))));
    page.set_text("编辑框_视频时长",
                  duration_text(to_integer(copy_serialized(doc, "data.pages[0].duration"))));
    page.set_text("编辑框_视频描述", description_text(doc));
    for (const auto& [stat, label] :
         {std::pair{"like", "标签_点赞数"}, std::pair{"coin", "标签_投币数"},
          std::pair{"favorite", "标签_收藏数"}, std::pair{"share", "标签_分享数"},
          std::pair{"reply", "标签_评论数"}, std::pair{"danmaku", "标签_弹幕数"}}) {
        page.set_text(label, integer_text(doc, std::string("data.stat.") + stat));
    }

    // The portrait fetched for the file a moment ago is the same picture; fetch only when none was.
    page.set_picture("图片框_up头像", owner_portrait ? *owner_portrait : picture_at(owner_face));
    page.set_picture("图片框_视频封面", picture_at(json_text_unquoted(doc, "data.pic")));

    if (page.checked("选择框_自动弹出窗")) {
        page.set_tab_page("选择夹_组件", 1);
        return {false, true};
    }
    return {};
}

}  // namespace

std::string current_video_text() {
    std::lock_guard lock(current_video_mutex());
    return current_video_storage();
}

std::string publication_time_text(std::int64_t unix_seconds) {
    return format_date_time(date_time_from_unix(unix_seconds), std::nullopt, std::nullopt, 3);
}

std::string duration_text(std::int64_t seconds) {
    std::string text = format_duration(seconds, "h小时m分s秒");
    if (text.starts_with("0小时0分")) return drop_first_chars(text, 5);
    if (text.starts_with("0小时")) return drop_first_chars(text, 3);
    return text;
}

void show_video_details() {
    Outcome outcome;
    {
        // Held for the whole lookup, so download-list updates wait until the page is filled.
        std::lock_guard lock(list_lock());
        outcome = fill_details_page();
    }
    // A desktop call may wait for the window's thread, which may be waiting for list_lock: call without it.
    if (outcome.failed) desktop().show_notice("解析失败", "失败");
    if (outcome.raise_window) desktop().show_window();
    busy_flags()[2] = 0;
}

bool start_video_details() {
    int idle = 0;
    if (!busy_flags()[2].compare_exchange_strong(idle, 1)) return false;
    run_detached(show_video_details);
    return true;
}

}  // namespace velmora
