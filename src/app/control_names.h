/*
 * Each constant here holds its own identifier as its text, so the name used in code and the string
 * the form looks a control up by are spelled the same; the using lines bring in settings keys
 * instead.
 */
#pragma once
// The name of every control of the main window, spelled here once. The controls table, the presenters and the
// window's layout all name controls through these. The settings boxes are named by their keys in the file.
#include "config/settings_keys.h"

namespace velmora::control {

// Like every array here, this is an inline constexpr variable, so every file that includes this
// header shares one definition. The controls table fills this combo with kNoHotKey and then F1 to
// F12, and selects the first item.
inline constexpr const char 下拉框_热键[] = "下拉框_热键";
inline constexpr const char 下拉框_皮肤[] = "下拉框_皮肤";
// The controls table gives this combo no items and selects none, so its text starts empty, as does
// the text of 下拉框_默认下载源.
inline constexpr const char 下拉框_视频part[] = "下拉框_视频part";
inline constexpr const char 下拉框_默认下载源[] = "下拉框_默认下载源";
using settings_key::下拉框_默认编码;
inline constexpr const char 分组框_弹出提示[] = "分组框_弹出提示";
inline constexpr const char 图标列表框_文件管理[] = "图标列表框_文件管理";
inline constexpr const char 图片框EX1[] = "图片框EX1";
inline constexpr const char 图片框_up头像[] = "图片框_up头像";
inline constexpr const char 图片框_用户头像[] = "图片框_用户头像";
inline constexpr const char 图片框_登录二维码[] = "图片框_登录二维码";
inline constexpr const char 图片框_视频图片1[] = "图片框_视频图片1";
inline constexpr const char 图片框_视频封面[] = "图片框_视频封面";
inline constexpr const char 按钮_上传头像[] = "按钮_上传头像";
inline constexpr const char 按钮_下载4K[] = "按钮_下载4K";
inline constexpr const char 按钮_初始化[] = "按钮_初始化";
inline constexpr const char 按钮_刷新弹幕[] = "按钮_刷新弹幕";
inline constexpr const char 按钮_文件管理[] = "按钮_文件管理";
inline constexpr const char 按钮_更改目录[] = "按钮_更改目录";
// These are paired in the table with 编辑框_分段数, whose default text is 4.
inline constexpr const char 按钮_分段数减[] = "按钮_分段数减";
inline constexpr const char 按钮_分段数加[] = "按钮_分段数加";
// These are paired in the table with 编辑框_最大线程, whose default text is 5. The numbered variants
// below sit on the 弹幕 page instead: the 1 buttons follow 编辑框_滚动弹幕大小 and the 2 buttons follow
// 编辑框_固定弹幕大小.
inline constexpr const char 按钮_最大线程数减[] = "按钮_最大线程数减";
inline constexpr const char 按钮_最大线程数减1[] = "按钮_最大线程数减1";
inline constexpr const char 按钮_最大线程数减2[] = "按钮_最大线程数减2";
inline constexpr const char 按钮_最大线程数加[] = "按钮_最大线程数加";
inline constexpr const char 按钮_最大线程数加1[] = "按钮_最大线程数加1";
inline constexpr const char 按钮_最大线程数加2[] = "按钮_最大线程数加2";
inline constexpr const char 按钮_获取二维码[] = "按钮_获取二维码";
// Its click starts a batch through BatchPresenter::start_batch, which reads 编辑框_解析下载 and 选择框_整个合集.
inline constexpr const char 按钮_解析下载[] = "按钮_解析下载";
inline constexpr const char 按钮_解析链接[] = "按钮_解析链接";
inline constexpr const char 按钮_访问emby[] = "按钮_访问emby";
inline constexpr const char 按钮_选择目录[] = "按钮_选择目录";
inline constexpr const char 按钮_验证是否登录[] = "按钮_验证是否登录";
inline constexpr const char 标签_cookies1[] = "标签_cookies1";
inline constexpr const char 标签_关于声明[] = "标签_关于声明";
inline constexpr const char 标签_关于标题[] = "标签_关于标题";
// Each count label is paired in the table with the 超级按钮 of the same statistic and starts with
// empty text.
inline constexpr const char 标签_分享数[] = "标签_分享数";
inline constexpr const char 标签_呼出快捷键[] = "标签_呼出快捷键";
inline constexpr const char 标签_声明内容[] = "标签_声明内容";
inline constexpr const char 标签_屏蔽弹幕[] = "标签_屏蔽弹幕";
inline constexpr const char 标签_弹幕数[] = "标签_弹幕数";
inline constexpr const char 标签_弹幕样式[] = "标签_弹幕样式";
inline constexpr const char 标签_弹幕样式1[] = "标签_弹幕样式1";
inline constexpr const char 标签_当前版本[] = "标签_当前版本";
inline constexpr const char 标签_投币数[] = "标签_投币数";
inline constexpr const char 标签_搜索[] = "标签_搜索";
inline constexpr const char 标签_收藏数[] = "标签_收藏数";
inline constexpr const char 标签_点赞数[] = "标签_点赞数";
inline constexpr const char 标签_用户信息[] = "标签_用户信息";
inline constexpr const char 标签_评论数[] = "标签_评论数";
inline constexpr const char 标签_默认下载目录[] = "标签_默认下载目录";
inline constexpr const char 热键标签[] = "热键标签";
inline constexpr const char 窗口EX1[] = "窗口EX1";
// This is the table's only Timer. It is hidden, lies outside the pages and has interval 1000, and
// each period reaches the handlers as a Tick event.
inline constexpr const char 线程时钟[] = "线程时钟";
inline constexpr const char 编辑框_AID[] = "编辑框_AID";
inline constexpr const char 编辑框_CID[] = "编辑框_CID";
inline constexpr const char 编辑框_UPID[] = "编辑框_UPID";
inline constexpr const char 编辑框_UP名[] = "编辑框_UP名";
using settings_key::编辑框_cookies;
using settings_key::编辑框_emby_api;
using settings_key::编辑框_分段数;
// It is hidden and on no page, yet persisted like every entry made by edit(), so its text is kept
// with the settings.
inline constexpr const char 编辑框_列宽[] = "编辑框_列宽";
using settings_key::选择框_刷新媒体库;
using settings_key::编辑框_emby_url;
using settings_key::编辑框_下载路径;
inline constexpr const char 编辑框_发布时间[] = "编辑框_发布时间";
using settings_key::编辑框_固定弹幕大小;
using settings_key::编辑框_屏蔽弹幕;
using settings_key::编辑框_弹幕样式;
inline constexpr const char 编辑框_搜索[] = "编辑框_搜索";
inline constexpr const char 编辑框_文件管理[] = "编辑框_文件管理";
using settings_key::编辑框_最大线程;
using settings_key::下拉框_字幕;
using settings_key::编辑框_滚动弹幕大小;
inline constexpr const char 编辑框_视频分区[] = "编辑框_视频分区";
inline constexpr const char 编辑框_视频描述[] = "编辑框_视频描述";
inline constexpr const char 编辑框_视频数[] = "编辑框_视频数";
inline constexpr const char 编辑框_视频时长[] = "编辑框_视频时长";
inline constexpr const char 编辑框_视频标题[] = "编辑框_视频标题";
// The batch presenter splits its text into one link per line. The table starts it with a sample BV
// link, as it does 编辑框_解析链接.
inline constexpr const char 编辑框_解析下载[] = "编辑框_解析下载";
inline constexpr const char 编辑框_解析链接[] = "编辑框_解析链接";
inline constexpr const char 超级列表框_下载列表[] = "超级列表框_下载列表";
inline constexpr const char 超级按钮_分享[] = "超级按钮_分享";
inline constexpr const char 超级按钮_弹幕[] = "超级按钮_弹幕";
inline constexpr const char 超级按钮_投币[] = "超级按钮_投币";
inline constexpr const char 超级按钮_收藏[] = "超级按钮_收藏";
inline constexpr const char 超级按钮_点赞[] = "超级按钮_点赞";
inline constexpr const char 超级按钮_评论[] = "超级按钮_评论";
inline constexpr const char 选择夹_组件[] = "选择夹_组件";
inline constexpr const char 选择夹_设置[] = "选择夹_设置";
using settings_key::选择框_AI字幕;
// This name is defined here rather than taken from settings_key, yet the table builds the box with
// check(), so it is persisted and placed on the 设置 page.
inline constexpr const char 选择框_开机启动[] = "选择框_开机启动";
// Beside 解析下载: a video of a collection queues the whole collection.
inline constexpr const char 选择框_整个合集[] = "选择框_整个合集";
using settings_key::选择框_按演员分组;
using settings_key::选择框_按类型分组;
using settings_key::选择框_最小化到托盘;
using settings_key::选择框_监控剪辑版;
using settings_key::选择框_自动弹出窗;
using settings_key::选择框_默认下载最高画质;

}  // namespace velmora::control
