/*
 * Maps the settings page's controls to fields of `Settings` in both directions. Text boxes and
 * check boxes go through the member-pointer tables `kTexts` and `kSwitches`. Numeric boxes and
 * combos have conversions written out, and `write_controls` compares using those same conversions.
 * `start` first pushes the stored settings into the controls and then registers two observers. A
 * control edit rebuilds `Settings` from the controls and hands it to the store. A store change is
 * written back only where a control differs, so nothing is rewritten while typing.
 */
#include "app/control_names.h"
#include "app/settings_presenter.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "service/decimal.h"

namespace velmora {
namespace {

struct TextField {
    const char* control;
    // A member pointer, so one loop can copy any text field into or out of `Settings`.
    std::string Settings::*field;
};

struct SwitchField {
    const char* control;
    bool Settings::*field;
};

constexpr TextField kTexts[] = {
    {control::编辑框_下载路径, &Settings::download_folder},
    {control::编辑框_cookies, &Settings::cookies},
    {control::编辑框_滚动弹幕大小, &Settings::danmaku_scroll_size},
    {control::编辑框_固定弹幕大小, &Settings::danmaku_fixed_size},
    {control::编辑框_屏蔽弹幕, &Settings::danmaku_block_list},
    {control::编辑框_弹幕样式, &Settings::danmaku_style},
    {control::编辑框_emby_url, &Settings::media_server},
    {control::编辑框_emby_api, &Settings::media_server_key},
};

constexpr SwitchField kSwitches[] = {
    {control::选择框_按类型分组, &Settings::group_by_category},
    {control::选择框_按演员分组, &Settings::group_by_uploader},
    {control::选择框_默认下载最高画质, &Settings::split_streams},
    {control::选择框_监控剪辑版, &Settings::watch_clipboard},
    {control::选择框_自动弹出窗, &Settings::raise_on_lookup},
    {control::选择框_最小化到托盘, &Settings::hide_to_tray},
    {control::选择框_刷新媒体库, &Settings::refresh_media_server},
    {control::选择框_AI字幕, &Settings::ai_subtitles},
};

constexpr const char* kMaxThreads = control::编辑框_最大线程;
constexpr const char* kCodec = control::下拉框_默认编码;
constexpr const char* kSegments = control::编辑框_分段数;
constexpr const char* kSubtitles = control::下拉框_字幕;  // 下载, 不下载
constexpr const char* kNfoFields = control::下拉框_NFO分类;  // 按原格式, 仅分区与视频标签
constexpr const char* kCheckMinutes = control::编辑框_订阅检查间隔;
constexpr const char* kDanmakuSource = control::下拉框_弹幕来源;  // 完整(分段), XML

// Narrows the 64-bit parse to `int` by clamping, so a huge typed number gives `INT_MAX` instead of
// wrapping.
int thread_count(const std::string& text) {
    const std::int64_t value = to_integer(text);
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The codec list's items in order: H.264, H.265, AV1; nothing selected counts as the first.
int codec_choice(int selected) {
    // Examples: -1 (nothing selected) and 0 give 0, 1 gives 1, and 2 or anything above gives 2.
    return selected <= 0 ? 0 : selected >= 2 ? 2 : 1;
}

// Only these controls trigger a rebuild of the settings; changes to any other control on the form
// are ignored.
bool is_settings_control(std::string_view name) {
    if (name == kMaxThreads || name == kCodec || name == kSegments || name == kSubtitles || name == kNfoFields ||
        name == kCheckMinutes || name == kDanmakuSource)
        return true;
    for (const TextField& f : kTexts) {
        if (name == f.control) return true;
    }
    for (const SwitchField& f : kSwitches) {
        if (name == f.control) return true;
    }
    return false;
}

}  // namespace

SettingsPresenter::SettingsPresenter(Form& form, SettingsStore& settings) : form_(form), settings_(settings) {}

SettingsPresenter::~SettingsPresenter() {
    // An id of 0 means the observer was never registered, so only the registered ones are removed.
    if (form_observer_ != 0) form_.unobserve(form_observer_);
    if (settings_observer_ != 0) settings_.unobserve(settings_observer_);
}

Settings SettingsPresenter::read_controls(Settings settings) const {
    // A session typed into the box is not the one the refresh token renews.
    if (form_.text(control::编辑框_cookies) != settings.cookies) settings.refresh_token.clear();
    for (const TextField& f : kTexts) settings.*f.field = form_.text(f.control);
    for (const SwitchField& f : kSwitches) settings.*f.field = form_.checked(f.control);
    settings.max_threads = thread_count(form_.text(kMaxThreads));
    // The segment count is limited to 1 to `kMostTransferSegments`, so 0 or a negative entry
    // becomes 1.
    settings.segments = std::clamp(thread_count(form_.text(kSegments)), 1, kMostTransferSegments);
    settings.codec = codec_choice(form_.selected(kCodec));
    // Only item 1 turns subtitles off. Any other selection, including none (-1), means they are
    // downloaded.
    settings.subtitles = form_.selected(kSubtitles) != 1;
    settings.nfo_clean_fields = form_.selected(kNfoFields) == 1;
    settings.danmaku_source = form_.selected(kDanmakuSource) == 1 ? DanmakuSource::xml : DanmakuSource::segments;
    settings.subscription_check_minutes = std::clamp(thread_count(form_.text(kCheckMinutes)), 0, kMostCheckMinutes);
    return settings;
}

void SettingsPresenter::write_controls(const Settings& settings) {
    for (const TextField& f : kTexts) {
        if (form_.text(f.control) != settings.*f.field) form_.set_text(f.control, settings.*f.field);
    }
    for (const SwitchField& f : kSwitches) {
        if (form_.checked(f.control) != settings.*f.field) form_.set_checked(f.control, settings.*f.field);
    }
    // The comparison uses the same conversion as `read_controls`. Text that already converts to
    // the stored number is left exactly as typed.
    if (thread_count(form_.text(kMaxThreads)) != settings.max_threads) {
        form_.set_text(kMaxThreads, std::to_string(settings.max_threads));
    }
    // The clamp matches `read_controls`. If a box says 0 and the stored count is 1, the box is
    // rewritten to 1.
    if (std::clamp(thread_count(form_.text(kSegments)), 1, kMostTransferSegments) != settings.segments) {
        form_.set_text(kSegments, std::to_string(settings.segments));
    }
    if (std::clamp(thread_count(form_.text(kCheckMinutes)), 0, kMostCheckMinutes) != settings.subscription_check_minutes) {
        form_.set_text(kCheckMinutes, std::to_string(settings.subscription_check_minutes));
    }
    if (codec_choice(form_.selected(kCodec)) != settings.codec) form_.set_selected(kCodec, settings.codec);
    if ((form_.selected(kSubtitles) != 1) != settings.subtitles) form_.set_selected(kSubtitles, settings.subtitles ? 0 : 1);
    if ((form_.selected(kNfoFields) == 1) != settings.nfo_clean_fields) {
        form_.set_selected(kNfoFields, settings.nfo_clean_fields ? 1 : 0);
    }
    const int source = settings.danmaku_source == DanmakuSource::xml ? 1 : 0;
    if ((form_.selected(kDanmakuSource) == 1 ? 1 : 0) != source) form_.set_selected(kDanmakuSource, source);
}

void SettingsPresenter::start() {
    // A second call does nothing, so the observers are registered at most once.
    if (form_observer_ != 0) return;
    // The controls are filled before the form observer exists, so these first writes do not feed
    // back into the store.
    write_controls(settings_.get());
    form_observer_ = form_.observe([this](const std::string& control, Change) {
        // Rebuilds on top of the current settings, so fields that no control holds keep their
        // values.
        if (is_settings_control(control)) settings_.set(read_controls(settings_.get()));
    });
    settings_observer_ = settings_.observe([this](const Settings& settings) { write_controls(settings); });
}

}  // namespace velmora
