#pragma once
// The keys under which the settings file keeps the settings: each is the name of the window's box that shows the
// setting, in the section of the box's kind, so files of every version read alike.
namespace velmora::settings_key {

inline constexpr const char kEditSection[] = "编辑框";
inline constexpr const char kSwitchSection[] = "选择框";
inline constexpr const char kComboSection[] = "组合框";

// The items of 下拉框_默认编码, in the order of Settings::codec.
inline constexpr const char* kCodecTitles[] = {"H.264", "H.265", "AV1"};

inline constexpr const char 下拉框_默认编码[] = "下拉框_默认编码";
inline constexpr const char 下拉框_字幕[] = "下拉框_字幕";
// The items of 下拉框_字幕: whether the parts' closed captions are fetched.
inline constexpr const char* kSubtitleTitles[] = {"下载", "不下载"};
inline constexpr const char 下拉框_NFO分类[] = "下拉框_NFO分类";
// The items of 下拉框_NFO分类: what a show's genres and tags hold.
inline constexpr const char* kNfoFieldTitles[] = {"按原格式", "仅分区与视频标签"};
inline constexpr const char 下拉框_弹幕来源[] = "下拉框_弹幕来源";
// The items of 下拉框_弹幕来源, in the order of DanmakuSource.
inline constexpr const char* kDanmakuSourceTitles[] = {"完整(分段)", "XML"};
inline constexpr const char 编辑框_cookies[] = "编辑框_cookies";
// Kept beside the session they belong to; no box shows them.
inline constexpr const char 编辑框_refresh_token[] = "编辑框_refresh_token";
inline constexpr const char 编辑框_会话检查日[] = "编辑框_会话检查日";
inline constexpr const char 编辑框_emby_api[] = "编辑框_emby_api";
inline constexpr const char 编辑框_emby_url[] = "编辑框_emby_url";
inline constexpr const char 编辑框_下载路径[] = "编辑框_下载路径";
inline constexpr const char 编辑框_分段数[] = "编辑框_分段数";
inline constexpr const char 编辑框_固定弹幕大小[] = "编辑框_固定弹幕大小";
inline constexpr const char 编辑框_屏蔽弹幕[] = "编辑框_屏蔽弹幕";
inline constexpr const char 编辑框_弹幕样式[] = "编辑框_弹幕样式";
inline constexpr const char 编辑框_最大线程[] = "编辑框_最大线程";
inline constexpr const char 编辑框_滚动弹幕大小[] = "编辑框_滚动弹幕大小";
inline constexpr const char 编辑框_订阅检查间隔[] = "编辑框_订阅检查间隔";
inline constexpr const char 选择框_AI字幕[] = "选择框_AI字幕";
inline constexpr const char 选择框_刷新媒体库[] = "选择框_刷新媒体库";
inline constexpr const char 选择框_按演员分组[] = "选择框_按演员分组";
inline constexpr const char 选择框_按类型分组[] = "选择框_按类型分组";
inline constexpr const char 选择框_最小化到托盘[] = "选择框_最小化到托盘";
inline constexpr const char 选择框_监控剪辑版[] = "选择框_监控剪辑版";
inline constexpr const char 选择框_自动弹出窗[] = "选择框_自动弹出窗";
inline constexpr const char 选择框_默认下载最高画质[] = "选择框_默认下载最高画质";

}  // namespace velmora::settings_key
