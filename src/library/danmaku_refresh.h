#pragma once
// Renews the subtitles of a library: every ASS file under a folder is made again from the current comment
// document with the current danmaku settings, so changed sizes, block list and style reach every file.
#include <functional>
#include <string>
#include <string_view>

#include "library/danmaku.h"

namespace velmora {

// The identifiers a subtitle's header names ("Original Script: [bid_BV...],[cid_123]$"); empty when absent.
struct AssIdentifiers {
    std::string bvid;
    std::string cid;
};
AssIdentifiers ass_identifiers(std::string_view ass_text);

enum class RefreshOutcome {
    rewritten,  // the subtitle and its comment document were written anew
    skipped,    // no usable cid in the header: the file stays as it is
    failed,     // no document came, or it did not decode, or a file could not be written: the old files stay
    no_document,  // what came is no comment document (empty, an error page): the old files stay
    too_few,      // the new document holds fewer comments than the settings' share of the old one's: kept
};

// One subtitle renewed in place. The comment document goes beside it as the same name with ".xml" for its
// last four characters. Both files are replaced only by complete new ones.
// The comment document (UTF-8 XML) of the part a subtitle names; empty when none came. An empty source reads
// the comment host's XML.
using CommentSource = std::function<std::string(const AssIdentifiers& ids)>;

RefreshOutcome refresh_ass_file(const std::string& ass_file, const DanmakuSettings& settings,
                                const CommentSource& source = {});

struct RefreshCounts {
    int found = 0;  // ASS files under the folder, skipped and failed ones included
    int rewritten = 0;
    int skipped = 0;
    int failed = 0;  // the old files stay: failed, no_document and too_few
};

// Told after each file: how many are done, how many were found, the file and what became of it.
using RefreshProgress =
    std::function<void(int done, int found, const std::string& ass_file, RefreshOutcome outcome)>;

// Every ASS file under the folder and its sub-folders, in the order find_files gives them.
RefreshCounts refresh_danmaku(const std::string& folder, const DanmakuSettings& settings,
                              const RefreshProgress& progress = {}, const CommentSource& source = {});

}  // namespace velmora
