/*
 * Fills the details page from a video lookup, lists the streams of a chosen part, and queues
 * downloads. start_lookup claims the busy lookup slot and runs look_up on a detached thread.
 * look_up reads the link box, fetches details through the service gate and keeps the document text
 * under the mutex. It then either shows the details or blanks the page and posts a failure notice,
 * freeing the slot last. on_part_selected reads that kept document to find the part's cid, and
 * on_download_clicked captures the chosen stream before handing off; each of them writes the form
 * from a worker thread.
 */
#include "app/control_names.h"
#include "app/details_presenter.h"

#include <algorithm>
#include <utility>

#include "app/controls.h"
#include "app/core.h"
#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "service/video_details.h"
#include "service/video_document.h"
#include "words/problem_words.h"

namespace velmora {
namespace {

constexpr const char* kParts = control::下拉框_视频part;
constexpr const char* kSources = control::下拉框_默认下载源;
constexpr const char* kLinkBox = control::编辑框_解析链接;

// The sources best first; the first in the coding of the setting is chosen, else the first of all.
void fill_sources(Form& form, const std::vector<StreamSource>& sources, Argb colour, int codec) {
    form.clear_combo_items(kSources);
    int chosen = -1;
    for (const StreamSource& source : sources) {
        // The list was just cleared, so combo_count before the add is this source's index.
        // Example: codings 7, 12, 12 with codec 12 gives chosen 1.
        if (chosen < 0 && static_cast<int>(decode_stream_data(source.data).coding) == codec) {
            chosen = form.combo_count(kSources);
        }
        form.add_combo_item(kSources, {source.label, source.data, colour});
    }
    // When no source matches the setting's coding, item 0 (the best) is selected.
    form.set_selected(kSources, std::max(chosen, 0));
}

}  // namespace

DetailsPresenter::DetailsPresenter(Core& core) : core_(core) {}

std::string DetailsPresenter::current_video_text() const {
    std::lock_guard lock(mutex_);
    return current_video_;
}

bool DetailsPresenter::start_lookup() {
    // A second click or clipboard hit while a lookup runs finds the slot taken and starts nothing.
    if (!core_.busy.claim(kBusyLookup)) return false;
    run_detached([this] { look_up(); });
    return true;
}

void DetailsPresenter::look_up() {
    const std::string bvid = find_bv_identifier(core_.form.text(kLinkBox));
    bool failed = bvid.empty();
    VideoDetails details;
    if (!failed) {
        const Settings settings = core_.settings.get();
        details = look_up_video(bvid, settings.hosts, settings.cookies, core_.service_gate);
        {
            std::lock_guard lock(mutex_);
            // The document is kept even when unreadable, so a later part choice reads the latest
            // lookup's document, not the one on the page.
            current_video_ = details.document_text;
        }
        failed = !details.readable;
        if (!failed) show(details);
        // Switching to main tab page 1 and raising the window happen only after a readable result.
        if (!failed && settings.raise_on_lookup) {
            core_.form.set_tab_page(main_tabs, 1);
            core_.desktop.show_window();
        }
    }
    // This covers both a link without an identifier (details stays empty) and a video the service
    // could not read.
    if (failed) {
        // The page shows no video rather than the one before, which a download would no longer get.
        show(VideoDetails{});
        core_.desktop.show_notice(
            "解析失败: " + problem_words(lookup_problem(bvid, details.document_text, details.error, details.status)), "失败");
    }
    // The slot is freed on every path, so a failed lookup does not block the next one.
    core_.busy.release(kBusyLookup);
}

void DetailsPresenter::show(const VideoDetails& details) {
    Form& page = core_.form;
    const Argb colour = core_.scheme_text_colour.load();
    page.clear_combo_items(kParts);
    for (const std::string& part : details.parts) page.add_combo_item(kParts, {part, 0, colour});
    page.set_selected(kParts, 0);
    fill_sources(page, details.sources, colour, core_.settings.get().codec);

    page.set_text(control::编辑框_视频标题, details.title);
    page.set_text(control::编辑框_视频分区, details.category);
    page.set_text(control::编辑框_视频数, details.videos);
    page.set_text(control::编辑框_AID, details.aid);
    page.set_text(control::编辑框_CID, details.first_cid);
    page.set_text(control::编辑框_UP名, details.names);
    page.set_text(control::编辑框_UPID, details.ids);
    page.set_text(control::编辑框_发布时间, details.published);
    page.set_text(control::编辑框_视频时长, details.duration);
    page.set_text(control::编辑框_视频描述, details.description);
    page.set_text(control::标签_点赞数, details.likes);
    page.set_text(control::标签_投币数, details.coins);
    page.set_text(control::标签_收藏数, details.favourites);
    page.set_text(control::标签_分享数, details.shares);
    page.set_text(control::标签_评论数, details.replies);
    page.set_text(control::标签_弹幕数, details.danmaku);
    page.set_picture(control::图片框_up头像, details.owner_portrait);
    page.set_picture(control::图片框_视频封面, details.cover);
}

void DetailsPresenter::on_part_selected() {
    // The index is read on the calling thread, before the worker starts, so a later change of
    // selection does not affect this worker.
    const int index = core_.form.selected(kParts);
    run_detached([this, index] {
        Json video;
        video.parse(current_video_text());
        const Settings settings = core_.settings.get();
        // The path is built from the index, e.g. index 2 reads "data.pages[2].cid", and unquote
        // strips the serialized value's JSON quotes.
        const std::string cid = unquote(video.get_object("data.pages[" + std::to_string(index) + "].cid").serialize());
        core_.form.set_text(control::编辑框_CID, cid);
        fill_sources(core_.form,
                     list_stream_sources(settings.hosts, cid, unquote(video.serialize_at("data.bvid")),
                                         unquote(video.serialize_at("data.aid")), settings.cookies,
                                         core_.service_gate),
                     core_.scheme_text_colour.load(), settings.codec);
    });
}

void DetailsPresenter::on_download_clicked() {
    const std::string bvid = find_bv_identifier(core_.form.text(kLinkBox));
    if (bvid.empty()) return;
    // The stream is the one chosen at the click, whatever the list shows by the time a worker gets to it.
    const std::int64_t chosen = core_.form.combo_item(kSources, core_.form.selected(kSources)).data;
    run_detached([this, bvid, chosen] {
        if (core_.session.queue_video(bvid, true, chosen)) {
            core_.desktop.show_notice("添加下载:" + bvid, "完成");
            core_.desktop.notify("任务已添加", "添加下载:" + bvid);
        } else {
            core_.desktop.show_notice("添加下载失败:" + bvid + " 无法读取", "失败");
        }
    });
}

}  // namespace velmora
