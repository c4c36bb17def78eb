#include "library/danmaku_refresh.h"

#include <algorithm>
#include <vector>

#include "foundation/text.h"
#include "library/find_files.h"
#include "library/whole_file.h"
#include "net/http_fetch.h"

namespace velmora {
namespace {

// The cid becomes part of the comment host's address: only a number is taken, so a file's header cannot
// steer the request to another path of the host.
bool usable_cid(const std::string& cid) {
    return !cid.empty() && cid.size() <= 20 &&
           std::all_of(cid.begin(), cid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

AssIdentifiers ass_identifiers(std::string_view ass_text) {
    const std::string value = text_between(ass_text, "Original Script:", "$");
    return {text_between(value, "[bid_", "]"), text_between(value, "[cid_", "]")};
}

RefreshOutcome refresh_ass_file(const std::string& ass_file, const DanmakuSettings& settings,
                                const CommentSource& source) {
    std::string bytes;
    if (!read_whole_file(ass_file, bytes)) return RefreshOutcome::failed;
    const AssIdentifiers ids = ass_identifiers(utf8_to_text(bytes));
    if (!usable_cid(ids.cid)) return RefreshOutcome::skipped;

    // A document that did not come or did not decode leaves the old subtitle as it was.
    const std::string document =
        source ? source(ids) : inflate_raw(http_fetch(settings.comment_base + ids.cid + ".xml"));
    if (document.empty()) return RefreshOutcome::failed;
    const long long comments = count_danmaku(document);
    if (comments < 0) return RefreshOutcome::no_document;
    // A host that answers with a fraction of what the library holds (a moment's trouble, a video's comments
    // closed) would cost the user the comments kept so far.
    const std::string xml_file = drop_last_chars(ass_file, 4) + ".xml";
    std::string old_document;
    const long long old_comments = read_whole_file(xml_file, old_document) ? count_danmaku(old_document) : -1;
    if (old_comments > 0 && comments * 100 < old_comments * std::clamp(settings.keep_share, 0, 100)) {
        return RefreshOutcome::too_few;
    }
    if (!save_danmaku_ass(ass_file, document, ids.cid, ids.bvid, settings)) return RefreshOutcome::failed;
    return write_whole_file(xml_file, document) ? RefreshOutcome::rewritten : RefreshOutcome::failed;
}

RefreshCounts refresh_danmaku(const std::string& folder, const DanmakuSettings& settings,
                              const RefreshProgress& progress, const CommentSource& source) {
    std::vector<std::string> files;
    find_files(folder, {.extensions = ".ass", .form = FoundForm::path, .recurse = true}, files);
    RefreshCounts counts;
    counts.found = static_cast<int>(files.size());
    int done = 0;
    for (const std::string& file : files) {
        const RefreshOutcome outcome = refresh_ass_file(file, settings, source);
        switch (outcome) {
            case RefreshOutcome::rewritten:
                ++counts.rewritten;
                break;
            case RefreshOutcome::skipped:
                ++counts.skipped;
                break;
            case RefreshOutcome::failed:
            case RefreshOutcome::no_document:
            case RefreshOutcome::too_few:
                ++counts.failed;
                break;
        }
        ++done;
        if (progress) progress(done, counts.found, file, outcome);
    }
    return counts;
}

}  // namespace velmora
