/*
 * Maps each stored setting to one entry of the settings file through a table of Field records
 * built once, each pairing a section and key with a writer that turns the setting into the file's
 * text and a reader that parses it back. load_settings applies every non-empty value over the
 * given defaults, opening sealed values first and collecting a notice when that fails; it then
 * reads the sections kept outside the table and hands the file the written values as the base for
 * later saves. save_settings passes the current values to the file and reads back into the store
 * whatever the file returns as taken. is_settings_key answers from the same table, so a key
 * outside it is left to the window.
 */
#include "config/stored_settings.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "config/file_values.h"
#include "config/secret_box.h"
#include "config/service_settings.h"
#include "config/settings_keys.h"
#include "config/tool_settings.h"
#include "config/refresh_settings.h"
#include "config/transfer_settings.h"
#include "service/decimal.h"

namespace velmora {
namespace {

namespace key = settings_key;

// One setting in the file: its key, its text in the file's form, and how a text is read back. An empty text
// stands for the setting's default, as a box saved empty shows its layout value again.
struct Field {
    const char* section;
    const char* key;
    // Passed with each value to the file layer; on load a sealed text is decoded and opened before
    // the reader sees it.
    bool sealed = false;
    std::function<std::string(const Settings&)> write;
    std::function<void(const std::string&, Settings&)> read;  // a text that is not empty
    const char* unreadable = nullptr;                           // a sealed value's notice when it cannot be opened
};

// to_integer's 64-bit result is clamped into int, so "99999999999" becomes the largest int rather
// than wrapping to some other number.
int whole_number(const std::string& text) {
    const std::int64_t value = to_integer(text);
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

Field text_field(const char* name, std::string Settings::*field) {
    return {key::kEditSection, name, false, [field](const Settings& s) { return encode_edit_text(s.*field); },
            [field](const std::string& text, Settings& s) { s.*field = decode_edit_text(text); }};
}

// A credential: sealed in the file; its plain text is what the program compares and keeps.
Field sealed_field(const char* name, std::string Settings::*field, const char* unreadable) {
    // The writer hands out the plain text, not edit-encoded; load_settings decodes and opens the
    // stored text before calling the reader.
    return {key::kEditSection, name, true, [field](const Settings& s) { return s.*field; },
            [field](const std::string& text, Settings& s) { s.*field = text; }, unreadable};
}

Field switch_field(const char* name, bool Settings::*field) {
    return {key::kSwitchSection, name, false, [field](const Settings& s) { return switch_value(s.*field); },
            [field](const std::string& text, Settings& s) { s.*field = read_switch(text); }};
}

// The file holds the number as edit text; reading decodes it, takes it as a whole number and
// clamps it into [least, most].
Field number_field(const char* name, int Settings::*field, int least, int most) {
    return {key::kEditSection, name, false,
            [field](const Settings& s) { return encode_edit_text(std::to_string(s.*field)); },
            [field, least, most](const std::string& text, Settings& s) {
                // For example, with least 1 a stored "0" or "-5" for the segment count reads back
                // as 1.
                s.*field = std::clamp(whole_number(decode_edit_text(text)), least, most);
            }};
}

// The codec box in the combo form, its items the codecs in order.
Field codec_field() {
    return {key::kComboSection, key::下拉框_默认编码, false,
            [](const Settings& s) {
                ComboValue combo;
                for (const char* title : key::kCodecTitles) combo.items.push_back({title, 0});
                // The clamp keeps the index inside the three titles named, so an out-of-range
                // codec still writes a title.
                combo.selected = std::clamp(s.codec, 0, 2);
                combo.text = key::kCodecTitles[combo.selected];
                return encode_combo(combo);
            },
            [](const std::string& text, Settings& s) {
                // The decoded index is clamped as well, so a file naming item 7 reads as codec 2.
                const auto combo = decode_combo(text);
                // Nothing chosen counts as the first.
                s.codec = combo ? std::clamp(combo->selected, 0, 2) : 0;
            }};
}

// A box of two items in the combo form, the setting on at the item on_item (0 or 1).
template <std::size_t N>
Field two_item_field(const char* key, const char* const (&titles)[N], bool Settings::*member, int on_item) {
    static_assert(N == 2);
    return {key::kComboSection, key, false,
            [&titles, member, on_item](const Settings& s) {
                ComboValue combo;
                for (const char* title : titles) combo.items.push_back({title, 0});
                // With on_item 1, as for the NFO box, a true setting selects item 1 and a false
                // one item 0; with on_item 0 it is the reverse.
                combo.selected = s.*member ? on_item : 1 - on_item;
                combo.text = titles[combo.selected];
                return encode_combo(combo);
            },
            [member, on_item](const std::string& text, Settings& s) {
                // Nothing chosen counts as the first item.
                const auto combo = decode_combo(text);
                // Only an explicit selection of item 1 counts as 1; an unreadable combo, item 0 or
                // any other index counts as item 0.
                const int selected = combo && combo->selected == 1 ? 1 : 0;
                s.*member = selected == on_item;
            }};
}

// The danmaku source box in the combo form: 完整(分段) or XML; anything else counts as the first.
Field danmaku_source_field() {
    return {key::kComboSection, key::下拉框_弹幕来源, false,
            [](const Settings& s) {
                ComboValue combo;
                for (const char* title : key::kDanmakuSourceTitles) combo.items.push_back({title, 0});
                combo.selected = s.danmaku_source == DanmakuSource::xml ? 1 : 0;
                combo.text = key::kDanmakuSourceTitles[combo.selected];
                return encode_combo(combo);
            },
            [](const std::string& text, Settings& s) {
                const auto combo = decode_combo(text);
                // Only item 1 gives XML; a missing, unreadable or other selection gives segments.
                s.danmaku_source = combo && combo->selected == 1 ? DanmakuSource::xml : DanmakuSource::segments;
            }};
}

const std::vector<Field>& fields() {
    // Built on the first call and shared afterwards; the order here is the order load_settings
    // applies values and file_values lists them. max_threads has no range of its own, so only
    // whole_number's int clamp applies.
    static const std::vector<Field> all = {
        text_field(key::编辑框_下载路径, &Settings::download_folder),
        number_field(key::编辑框_最大线程, &Settings::max_threads, std::numeric_limits<int>::min(),
                     std::numeric_limits<int>::max()),
        number_field(key::编辑框_分段数, &Settings::segments, 1, kMostTransferSegments),
        number_field(key::编辑框_订阅检查间隔, &Settings::subscription_check_minutes, 0, kMostCheckMinutes),
        text_field(key::编辑框_滚动弹幕大小, &Settings::danmaku_scroll_size),
        text_field(key::编辑框_固定弹幕大小, &Settings::danmaku_fixed_size),
        text_field(key::编辑框_屏蔽弹幕, &Settings::danmaku_block_list),
        text_field(key::编辑框_弹幕样式, &Settings::danmaku_style),
        text_field(key::编辑框_emby_url, &Settings::media_server),
        sealed_field(key::编辑框_emby_api, &Settings::media_server_key, "emby_api无法解密,请重新填写"),
        sealed_field(key::编辑框_cookies, &Settings::cookies, kSessionUnreadable),
        switch_field(key::选择框_默认下载最高画质, &Settings::split_streams),
        switch_field(key::选择框_按类型分组, &Settings::group_by_category),
        switch_field(key::选择框_按演员分组, &Settings::group_by_uploader),
        switch_field(key::选择框_监控剪辑版, &Settings::watch_clipboard),
        switch_field(key::选择框_自动弹出窗, &Settings::raise_on_lookup),
        switch_field(key::选择框_最小化到托盘, &Settings::hide_to_tray),
        switch_field(key::选择框_AI字幕, &Settings::ai_subtitles),
        switch_field(key::选择框_刷新媒体库, &Settings::refresh_media_server),
        codec_field(),
        two_item_field(key::下拉框_字幕, key::kSubtitleTitles, &Settings::subtitles, 0),
        two_item_field(key::下拉框_NFO分类, key::kNfoFieldTitles, &Settings::nfo_clean_fields, 1),
        danmaku_source_field(),
    };
    return all;
}

std::vector<FileValue> file_values(const Settings& settings) {
    std::vector<FileValue> values;
    // Every field is written, changed or not; the file layer receives the full set and decides
    // what differs.
    for (const Field& field : fields()) values.push_back({field.section, field.key, field.write(settings), field.sealed});
    return values;
}

// The text read into the settings; empty gives the default back.
void take(const Field& field, const std::string& text, Settings& settings) {
    // An empty text is replaced by what the writer produces for a default Settings, so the default
    // goes through the same reader, clamps included.
    if (text.empty()) {
        field.read(field.write(Settings{}), settings);
    } else {
        field.read(text, settings);
    }
}

}  // namespace

// settings arrives by value as the defaults; each field missing or empty in the file keeps the
// value given here.
SettingsRead load_settings(SettingsFile& file, Settings settings) {
    SettingsRead out;
    const IniFile document = file.read();
    // A read problem is reported but does not stop the load; fields then come from whatever
    // document read returned.
    if (const std::string problem = file.problem(); !problem.empty()) out.problems.push_back(problem);
    for (const Field& field : fields()) {
        const auto raw = document.value(field.section, field.key);
        // Missing and empty both skip, unlike take, which turns an empty text into the default.
        if (!raw || raw->empty()) continue;
        if (!field.sealed) {
            field.read(*raw, settings);
            continue;
        }
        // Kept in the file as it is: only a new value of the user's replaces it.
        if (const auto text = open_text(decode_edit_text(*raw))) {
            field.read(*text, settings);
        } else {
            // The setting keeps its default and the sealed text is not touched, so a failed open
            // never erases the stored value.
            out.problems.push_back(field.unreadable);
        }
    }
    std::vector<std::string> hosts;
    // Host problems are gathered separately and then prefixed with the file's path so the notice
    // says which file is wrong.
    settings.hosts = read_service_settings(document, settings.hosts, hosts);
    for (const std::string& problem : hosts) out.problems.push_back("配置文件 " + file.path() + ": " + problem);
    // Each of these reads falls back to the value already in settings when its key is absent.
    settings.ffmpeg = read_tool_settings(document, settings.ffmpeg);
    settings.transfer_tries = read_transfer_tries(document, settings.transfer_tries);
    settings.danmaku_keep_share = read_keep_share(document, settings.danmaku_keep_share);
    settings.stall_seconds = read_stall_seconds(document, settings.stall_seconds);
    // Remembered after every read, so the base holds the values in their normalised form (clamped
    // numbers, re-encoded combos), not the file's raw text.
    file.remember(file_values(settings));
    out.settings = std::move(settings);
    return out;
}

bool save_settings(SettingsFile& file, SettingsStore& store) {
    bool saved = true;
    // saved is set by file.save; the returned list holds the values the file took from another
    // writer instead of overwriting them.
    const std::vector<FileValue> taken = file.save(file_values(store.get()), saved);
    if (taken.empty()) return saved;
    // Runs inside the store's update, matching each taken value to its field by section and key; a
    // value matching no field is ignored.
    store.update([&taken](Settings& settings) {
        for (const FileValue& value : taken) {
            for (const Field& field : fields()) {
                if (value.section == field.section && value.key == field.key) take(field, value.text, settings);
            }
        }
    });
    return saved;
}

// Linear search over the table; the sections read outside the table, such as 服务, 工具 and 下载, answer
// false.
bool is_settings_key(std::string_view section, std::string_view key) {
    return std::ranges::any_of(fields(), [&](const Field& field) {
        return section == field.section && key == field.key;
    });
}

}  // namespace velmora
