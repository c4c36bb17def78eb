#include "library/nfo.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/url_parts.h"

namespace velmora {
namespace {

// Names, titles and descriptions go into the file in their JSON-escaped form.
std::string escaped(std::string_view text) { return unquote(json_quoted(text)); }

std::string number_text(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

// A duration as a media server can take it: none below zero, none beyond a week (a service's answer may say
// anything, and minutes are counted from it).
std::optional<std::int64_t> sane_seconds(const std::optional<std::int64_t>& seconds) {
    constexpr std::int64_t kMostSeconds = 7 * 24 * 3600;
    if (!seconds) return seconds;
    return std::clamp<std::int64_t>(*seconds, 0, kMostSeconds);
}

// Media servers parse the file strictly: one bare "&" or "<" in a value and they drop the whole file.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// A block lists its items last first; an empty item throws away what came before it and leaves the empty form
// in its place. So the block is the items after the last empty one, reversed, followed by the empty form when
// there was an empty item. element gets the item's index.
template <typename Element>
std::string reversed_block(const std::vector<std::string>& items, const std::string& empty_form, Element element) {
    if (items.empty()) return empty_form;
    std::size_t first = 0;
    bool reset = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) {
            first = i + 1;
            reset = true;
        }
    }
    std::string block;
    for (std::size_t i = items.size(); i > first; --i) block += element(i - 1);
    if (reset) block += empty_form;
    return block;
}

const std::string kEmptyActor = "  <actor>\r\n    <name></name>\r\n    <type>Actor</type>\r\n  </actor>\r\n";

// The uploader leads; everyone else took part. A reader shows the thumb beside the name.
std::string actor_element(std::string_view name, std::string_view role, std::string_view thumb) {
    std::string actor = "  <actor>\r\n    <name>" + xml_escape(name) + "</name>\r\n    <role>" + std::string(role) +
                        "</role>\r\n    <type>Actor</type>\r\n";
    if (!thumb.empty()) actor += "    <thumb>" + xml_escape(thumb) + "</thumb>\r\n";
    return actor + "  </actor>\r\n";
}

std::string genre_element(std::string_view item) { return "  <genre>" + xml_escape(item) + "</genre>\r\n"; }

std::string tag_element(std::string_view item) { return "  <tag>" + xml_escape(item) + "</tag>\r\n"; }

// The tag names of the video's page, in page order, joined by "|"; empty when the page cannot be read.
std::string page_tags(const std::string& page_address) {
    const std::string page = utf8_to_text(http_read(page_address));
    if (page.empty()) return {};
    Regex regex;
    regex.execute("tag_name#引号:#引号(.+?)#引号,#引号cover", page, {}, {}, {}, true);
    std::string tags;
    for (int i = 1; i <= regex.count(); ++i) {
        if (i > 1) tags += '|';
        tags += text_between(regex.match_text(i), "tag_name#引号:#引号", "#引号,#引号cover");
    }
    return tags;
}

}  // namespace

namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n";

std::string element(std::string_view name, std::string_view value) {
    return "  <" + std::string(name) + ">" + xml_escape(value) + "</" + std::string(name) + ">\r\n";
}

std::string unique_id(std::string_view id) {
    return "  <uniqueid type=\"bilibili\" default=\"true\">" + xml_escape(id) + "</uniqueid>\r\n";
}

// 'YYYY-MM-DD', the day of the publication in UTC+8.
std::string publication_date(std::int64_t unix_seconds) {
    return format_date_time(date_time_from_unix(unix_seconds), std::nullopt, std::nullopt, 3).substr(0, 10);
}

// Readers take a runtime in minutes; a part of a few seconds still lasts one.
std::string whole_minutes(std::int64_t seconds) { return std::to_string((seconds + 59) / 60); }

}  // namespace

std::string build_season_nfo(const Video& season) {
    const std::string date = publication_date(season.published);
    std::string nfo(kXmlDeclaration);
    nfo += "<tvshow>\r\n";
    nfo += element("title", season.title);
    nfo += element("plot", season.description);
    if (season.published > 0) {
        nfo += element("year", date.substr(0, 4));
        nfo += element("premiered", date);
    }
    nfo += element("id", season.bvid);
    nfo += unique_id(season.bvid);
    nfo += element("genre", season.category);
    nfo += "</tvshow>";
    return nfo;
}

std::string build_episode_nfo(const Video& video, std::string_view cid, int episode, std::string_view thumb) {
    for (std::size_t i = 0; i < video.parts.size(); ++i) {
        const VideoPart& part = video.parts[i];
        if (part.cid != cid) continue;
        const bool of_season = !video.season_id.empty();
        std::string nfo(kXmlDeclaration);
        nfo += "<episodedetails>\r\n";
        nfo += element("title", part.title);
        nfo += element("showtitle", video.title);
        nfo += element("season", "1");
        nfo += element("episode", std::to_string(episode));
        // A video of one part is told by its description; the parts of a longer one by their own titles.
        if (!of_season) nfo += element("plot", video.parts.size() == 1 ? video.description : part.title);
        const std::int64_t aired = part.published > 0 ? part.published : video.published;
        if (aired > 0) nfo += element("aired", publication_date(aired));
        if (const auto seconds = sane_seconds(part.duration); seconds && *seconds > 0) {
            nfo += element("runtime", whole_minutes(*seconds));
        }
        nfo += unique_id(of_season ? "ep" + part.episode_id : video.bvid + "_p" + std::to_string(i + 1));
        if (!thumb.empty()) nfo += element("thumb", thumb);
        nfo += "</episodedetails>";
        return nfo;
    }
    return {};
}

std::string build_nfo(const Video& video, std::string_view cid_text, std::string_view part_title,
                      const std::string& main_site, const NfoOptions& options) {
    const std::string bvid = escaped(video.bvid);
    const std::string& aid = video.aid;
    const std::string cid = escaped(cid_text);
    const std::string part_name = escaped(part_title);
    const std::string published =
        format_date_time(date_time_from_unix(video.published), std::nullopt, std::nullopt, 3);
    const std::string date = published.substr(0, 10);
    const std::string year = published.substr(0, 4);
    const std::string resolution = number_text(video.width) + "x" + number_text(video.height);
    const std::string category = escaped(video.category);
    const std::optional<std::int64_t> runtime = sane_seconds(video.parts.empty() ? std::nullopt : video.parts.front().duration);
    const std::string title = escaped(video.title);

    // The description's escaped line breaks become real ones; "?" and "&" are left out of the plot.
    const std::string plot = replace_pairs(escaped(video.description),
                                           {{"\\n", "\r\n"}, {"\\r", std::nullopt}, {"?", std::nullopt},
                                            {"&", std::nullopt}},
                                           std::nullopt, 1, true);

    // The owner, then every staff member but the first (who is the owner again).
    std::vector<const VideoPerson*> people = {&video.owner};
    for (std::size_t i = 1; i < video.staff.size(); ++i) people.push_back(&video.staff[i]);
    std::vector<std::string> names;
    for (const VideoPerson* person : people) names.push_back(escaped(person->name));
    std::string actors = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) actors += "/" + names[i];

    const std::string page_address = main_site + "/video/" + bvid;
    // The identifier comes from the service's document: encoded, it cannot lead the request elsewhere.
    const std::string tags = page_tags(main_site + "/video/" + percent_encoded(bvid));

    std::string nfo(kXmlDeclaration);
    nfo += "<tvshow>\r\n";
    nfo += "  <plot>" + xml_escape(plot) + "</plot>\r\n";
    nfo += "  <title>" + xml_escape(title) + "</title>\r\n";
    nfo += "  <year>" + xml_escape(year) + "</year>\r\n";
    nfo += "  <mpaa>PG</mpaa>\r\n";
    nfo += "  <customrating>PG</customrating>\r\n";
    nfo += "  <countrycode>CN</countrycode>\r\n";
    nfo += "  <premiered>" + xml_escape(date) + "</premiered>\r\n";
    nfo += "  <release>" + xml_escape(date) + "</release>\r\n";
    if (options.added > 0) {
        nfo += element("dateadded", format_date_time(date_time_from_unix(options.added), std::nullopt, std::nullopt, 3));
    }
    if (runtime && *runtime > 0) nfo += element("runtime", whole_minutes(*runtime));
    nfo += "  <country>中国</country>\r\n";
    if (!video.owner.name.empty()) nfo += element("studio", video.owner.name);
    nfo += "  <id>" + xml_escape(bvid) + "</id>\r\n";
    nfo += "  <num>" + xml_escape(bvid) + "</num>\r\n";
    nfo += unique_id(video.bvid);
    if (options.clean_fields) {
        if (!video.category.empty()) nfo += genre_element(video.category);
        for (const std::string& tag : split_text(tags, "|")) {
            if (!tag.empty()) nfo += tag_element(tag);
        }
    } else {
        // Everything known about the video is offered to the media server both as genres and as tags.
        const std::string genres =
            replace_pairs(date + "|" + resolution + "|aid:" + aid + "|cid:" + cid + "|" + page_address + "|" +
                              replace_pairs(actors, {{"/", "|"}}) + "|" + category + "|" + part_name + "|" + tags,
                          {{"|||", "|"}, {"||", "|"}});
        const std::vector<std::string> items = split_text(genres, "|");
        nfo += reversed_block(items, "  <genre>无类别</genre>\r\n", [&](std::size_t i) { return genre_element(items[i]); });
        nfo += reversed_block(items, "  <tag>无标签</tag>\r\n", [&](std::size_t i) { return tag_element(items[i]); });
    }
    nfo += reversed_block(names, kEmptyActor, [&](std::size_t i) {
        const VideoPerson& person = *people[i];
        const std::string saved = options.local_portrait ? options.local_portrait(person.name) : std::string();
        return actor_element(names[i], i == 0 ? "UP主" : "参与者", saved.empty() ? person.face : saved);
    });
    nfo += "</tvshow>";
    return nfo;
}

}  // namespace velmora
