// The refresh of a library's subtitles against the fake comment host: files rewritten with the current
// settings, files without identifiers left alone, old files kept when no document arrives.
#include "library/danmaku_refresh.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ass_text.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/zlib_deflate.h"

namespace velmora {
namespace {

// Wraps one comment, with a fixed attribute string, into a minimal comment document. The tests
// compare written files against this text byte for byte.
std::string comment_document(const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>1</chatid>"
           "<d p=\"1.5,1,25,16777215,1600000000,0,a1b2c3d4,1,10\">" +
           text + "</d></i>";
}

// Points the comment and video-page bases at the fake service. The library is the 下载 folder under
// a temporary home.
class Refresh : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_.comment_base = service_.base_url() + "/";
        settings_.video_page_base = service_.base_url() + "/video/";
    }
    std::string library() const { return home_.path() + "/下载/"; }
    void serve_comments(const std::string& cid, const std::string& text) {
        // The body is raw deflate, the compressed form the refresh reads.
        service_.answer("GET", "/" + cid + ".xml",
                        {.body = zlib_raw_deflate(comment_document(text), Z_BEST_COMPRESSION)});
    }
    // A subtitle as a download wrote it, with the settings of that time.
    void put_subtitle(const std::string& path, const std::string& cid, const std::string& text) {
        DanmakuSettings then = settings_;
        // The subtitle is written with a scroll size of 20, so a rewrite with the current settings
        // shows up as a different style line.
        then.scroll_size = "20";
        write_bytes(path, ass_text(comment_document(text), cid, "BV1xx411c7mD", then));
    }
    // Collects every name in the library that contains ".tmp". An empty result means no temporary
    // file was left behind.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(library())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    TempHome home_;
    FakeService service_;
    DanmakuSettings settings_;
};

TEST(AssIdentifiers, ReadFromTheHeaderLine) {
    const AssIdentifiers ids =
        ass_identifiers("[Script Info]\r\nOriginal Script: [bid_BV1xx411c7mD],[cid_42]$\r\n");
    EXPECT_EQ(ids.bvid, "BV1xx411c7mD");
    EXPECT_EQ(ids.cid, "42");
    EXPECT_EQ(ass_identifiers("[Script Info]\r\nTitle: x\r\n").cid, "");
}

TEST_F(Refresh, RewritesWithCurrentSettingsSkipsFilesWithoutIdentifiersAndCountsAll) {
    const std::string first = library() + "知识/视频一/上S1E1.ass";
    // The ending is upper case, so finding this file shows the search ignores the ending's case.
    const std::string second = library() + "视频二/下S1E1.ASS";  // found whatever the ending's case
    const std::string foreign = library() + "视频二/other.ass";
    put_subtitle(first, "101", "旧的");
    put_subtitle(second, "102", "旧的");
    write_bytes(foreign, "[Script Info]\r\nTitle: made elsewhere\r\n");
    serve_comments("101", "新的一");
    serve_comments("102", "新的二");

    settings_.scroll_size = "37";
    std::vector<std::string> told;
    // The callback receives the number done, the total found, the file and its outcome, once per
    // file.
    const RefreshCounts counts = refresh_danmaku(
        library(), settings_, [&](int done, int found, const std::string& file, RefreshOutcome) {
            told.push_back(std::to_string(done) + "/" + std::to_string(found) + " " + file);
        });

    EXPECT_EQ(counts.found, 3);
    EXPECT_EQ(counts.rewritten, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.failed, 0);
    // The foreign file is reported in turn like the others, and counted as found and skipped.
    EXPECT_EQ(told, (std::vector<std::string>{"1/3 " + first, "2/3 " + foreign, "3/3 " + second}));
    for (const auto& [ass, text] : {std::pair{first, "新的一"}, std::pair{second, "新的二"}}) {
        const std::string subtitle = read_bytes(ass);
        EXPECT_NE(subtitle.find(text), std::string::npos) << ass;
        EXPECT_EQ(subtitle.find("旧的"), std::string::npos) << ass;
        // Size 37 is the current setting, so the style line shows the file was rewritten with the
        // settings of now, not of the download.
        EXPECT_NE(subtitle.find("Style: R2L,黑体,37,"), std::string::npos) << ass;
        EXPECT_NE(subtitle.find("[bid_BV1xx411c7mD]"), std::string::npos) << ass;
    }
    // The comment document beside each, named after the subtitle without its last four characters.
    EXPECT_EQ(read_bytes(library() + "知识/视频一/上S1E1.xml"), comment_document("新的一"));
    EXPECT_EQ(read_bytes(library() + "视频二/下S1E1.xml"), comment_document("新的二"));
    // A file without identifiers is left byte for byte as it was.
    EXPECT_EQ(read_bytes(foreign), "[Script Info]\r\nTitle: made elsewhere\r\n");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Refresh, KeepsTheOldFilesWhenNoDocumentArrives) {
    struct Case {
        const char* what;
        FakeService::Answer answer;
    };
    // A 404, a body that is not raw deflate, and a connection cut before its first byte.
    const Case cases[] = {
        {"not found", {.status = 404, .body = "gone"}},
        {"not raw deflate", {.body = "this is not compressed"}},
        {"cut off before any byte", {.body = std::string(4000, 'x'), .cut_after = 0}},
    };
    const std::string ass = library() + "视频/片S1E1.ass";
    const std::string xml = library() + "视频/片S1E1.xml";
    for (const Case& c : cases) {
        // Both files are rewritten for every case, so each case starts from the same state.
        put_subtitle(ass, "201", "好好的字幕");
        write_bytes(xml, "old document");
        const std::string before = read_bytes(ass);
        service_.answer("GET", "/201.xml", c.answer);
        const RefreshCounts counts = refresh_danmaku(library(), settings_);
        EXPECT_EQ(counts.found, 1) << c.what;
        EXPECT_EQ(counts.failed, 1) << c.what;
        EXPECT_EQ(counts.rewritten, 0) << c.what;
        EXPECT_EQ(read_bytes(ass), before) << c.what;
        EXPECT_EQ(read_bytes(xml), "old document") << c.what;
    }
    EXPECT_TRUE(leftovers().empty());
}

// A new document replaces the old one only when it is a comment document holding at least the settings' share
// of the old one's comments; otherwise both files stay and the outcome says why.
TEST_F(Refresh, KeepsGoodFilesAgainstAnEmptyOrPoorerDocument) {
    // Builds a document with the given number of comments. The old document beside the subtitle
    // always holds 4.
    const auto document_of = [](int comments) {
        std::string entries;
        for (int i = 0; i < comments; ++i) {
            entries += "<d p=\"" + std::to_string(i) + ".5,1,25,16777215,1600000000,0,a1b2c3d4,1,10\">第" +
                       std::to_string(i) + "条</d>";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>1</chatid>" + entries + "</i>";
    };
    struct Case {
        const char* what;
        std::string served;  // inflated
        int share;
        RefreshOutcome outcome;
    };
    // keep_share is a percentage of the old document's 4 comments. At 50, 2 are needed, so 1 is
    // too few and 2 is rewritten. At 25, 1 is enough; at 100, 3 falls short. An empty document
    // counts as failed, while an error page or a cut-off document is no_document.
    const Case cases[] = {
        {"empty document", "", 50, RefreshOutcome::failed},
        {"an error page", "<html><body>502 Bad Gateway</body></html>", 50, RefreshOutcome::no_document},
        {"a document cut short", document_of(4).substr(0, 120), 50, RefreshOutcome::no_document},
        {"no comments at all", document_of(0), 50, RefreshOutcome::too_few},
        {"fewer than half", document_of(1), 50, RefreshOutcome::too_few},
        {"half", document_of(2), 50, RefreshOutcome::rewritten},
        {"more", document_of(6), 50, RefreshOutcome::rewritten},
        {"one of four, with a share of a quarter", document_of(1), 25, RefreshOutcome::rewritten},
        {"three of four, with every one wanted", document_of(3), 100, RefreshOutcome::too_few},
    };
    const std::string ass = library() + "视频/片S1E1.ass";
    const std::string xml = library() + "视频/片S1E1.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_subtitle(ass, "301", "好好的字幕");
        write_bytes(xml, document_of(4));
        const std::string before = read_bytes(ass);
        service_.answer("GET", "/301.xml", {.body = zlib_raw_deflate(c.served, Z_BEST_COMPRESSION)});
        settings_.keep_share = c.share;
        // refresh_ass_file handles one subtitle and returns its outcome instead of counts.
        EXPECT_EQ(refresh_ass_file(ass, settings_), c.outcome);
        if (c.outcome == RefreshOutcome::rewritten) {
            EXPECT_EQ(read_bytes(xml), c.served);
            EXPECT_NE(read_bytes(ass), before);
        } else {
            EXPECT_EQ(read_bytes(xml), document_of(4));
            EXPECT_EQ(read_bytes(ass), before);
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Refresh, AHeaderCannotSteerTheRequestElsewhere) {
    // The cid holds path and query characters, so the file is skipped.
    write_bytes(library() + "a.ass", "Original Script: [bid_BV1],[cid_../../secret?x=]$\r\n");
    const RefreshCounts counts = refresh_danmaku(library(), settings_);
    EXPECT_EQ(counts.skipped, 1);
    // No request at all shows the cid was refused before any address was built.
    EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(Refresh, AFolderWithoutSubtitlesCountsNothing) {
    // The folder must exist. It holds no subtitle, so nothing is found.
    std::filesystem::create_directories(library());
    const RefreshCounts counts = refresh_danmaku(library(), settings_);
    EXPECT_EQ(counts.found, 0);
}

}  // namespace
}  // namespace velmora
