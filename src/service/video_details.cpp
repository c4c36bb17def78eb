#include "service/video_details.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/json.h"
#include "foundation/text.h"
#include "library/whole_file.h"
#include "net/http_fetch.h"
#include "service/decimal.h"
#include "service/portraits.h"
#include "service/streams.h"
#include "service/video_document.h"

namespace velmora {
namespace {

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
    const std::string path = portrait_file(name);
    if (path.empty()) return std::nullopt;
    const std::string folder = portrait_folder();
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 &&
        !error) {
        return std::nullopt;
    }
    std::string bytes = picture_at(face_address);
    if (bytes.empty()) return bytes;

    // Written like every file of the library: whole under its name or not at all, never through a link, whether
    // the link stands under the name, a temporary name or in the folder's place.
    if (std::filesystem::is_symlink(folder, error)) return bytes;
    std::filesystem::create_directories(folder, error);
    write_whole_file(path, bytes);
    return bytes;
}

std::string stat(const Json& doc, const char* name) { return integer_text(doc, std::string("data.stat.") + name); }

}  // namespace

VideoDetails look_up_video(const std::string& bvid, const ServiceHosts& hosts, const std::string& cookies,
                           ServiceGate& gate) {
    VideoDetails details;
    VideoDocument video = read_video_document(bvid, hosts, gate, cookies);
    details.document_text = video.text;
    details.error = video.error;
    details.status = video.status;
    if (!video.readable) return details;
    details.readable = true;
    const Json& doc = video.document;

    const std::size_t parts = doc.count("data.pages");
    for (std::size_t i = 0; i < parts; ++i) {
        details.parts.push_back(doc.get_text("data.pages[" + std::to_string(i) + "].part"));
    }
    details.bvid = json_text_unquoted(doc, "data.bvid");
    details.aid = doc.serialize_at("data.aid");
    details.first_cid = unquote(copy_serialized(doc, "data.pages[0].cid"));
    details.sources = list_stream_sources(hosts, details.first_cid, details.bvid,
                                          json_text_unquoted(doc, "data.aid"), cookies, gate);

    // People: the uploader, then the co-creators after the first staff entry (which is the uploader again).
    details.names = json_text_unquoted(doc, "data.owner.name");
    details.ids = doc.serialize_at("data.owner.mid");
    const std::string owner_face = json_text_unquoted(doc, "data.owner.face");
    std::optional<std::string> owner_portrait = store_portrait(details.names, owner_face);
    const std::size_t staff = doc.count("data.staff");
    for (std::size_t i = 1; staff > 1 && i < staff; ++i) {
        const std::string at = "data.staff[" + std::to_string(i) + "]";
        const std::string name = unquote(doc.get_text(at + ".name"));
        details.names += "/" + name;
        details.ids += "/" + unquote(copy_serialized(doc, at + ".mid"));
        store_portrait(name, unquote(doc.get_text(at + ".face")));
    }

    details.title = json_text_unquoted(doc, "data.title");
    details.category = json_text_unquoted(doc, "data.tname");
    details.videos = integer_text(doc, "data.videos");
    details.published = publication_time_text(to_integer(copy_serialized(doc, "data.pubdate")));
    details.duration = duration_text(to_integer(copy_serialized(doc, "data.pages[0].duration")));
    details.description = description_text(doc);
    details.likes = stat(doc, "like");
    details.coins = stat(doc, "coin");
    details.favourites = stat(doc, "favorite");
    details.shares = stat(doc, "share");
    details.replies = stat(doc, "reply");
    details.danmaku = stat(doc, "danmaku");

    // The portrait fetched for the file a moment ago is the same picture; fetch only when none was.
    details.owner_portrait = owner_portrait ? *owner_portrait : picture_at(owner_face);
    details.cover = picture_at(json_text_unquoted(doc, "data.pic"));
    return details;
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

}  // namespace velmora
