// A refresh of a library's subtitles: 1,000 ASS files (in 100 video folders) renewed from comment documents
// of the sizes real parts have (3,600 to 9,600 comments), served at full speed by a local fake comment host in a
// child process, so the memory figures are the refresh's own. Measured: wall time and peak memory.
//   refresh_load [FILES] [COMMENTS]      (COMMENTS: every document that size instead)
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "library/danmaku_refresh.h"
#include "forked_service.h"
#include "process_status.h"
#include "support/ass_text.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/zlib_deflate.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

std::string comment_document(int cid, int comments) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>" + std::to_string(cid) + "</chatid>";
    for (int i = 0; i < comments; ++i) {
        text += "<d p=\"" + std::to_string(i % 600) + "." + std::to_string(i % 10) +
                ",1,25,16777215,1600000000,0,a" + std::to_string(i) + ",1,10\">第" + std::to_string(i) +
                "条弹幕 comment</d>";
    }
    return text + "</i>";
}

// The comments of file i: 3,600 to 9,600 in steps of 600, or the size asked for.
int comments_of(int i, int asked) { return asked > 0 ? asked : 3600 + i % 11 * 600; }

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000;
    const int comments = argc > 2 ? std::atoi(argv[2]) : 0;
    const ForkedService service([files, comments](FakeService& fake, const std::function<void()>& serve) {
        for (int i = 0; i < files; ++i) {
            const std::string document = comment_document(100000 + i, comments_of(i, comments));
            fake.answer("GET", "/" + std::to_string(100000 + i) + ".xml",
                        {.body = zlib_raw_deflate(document, Z_BEST_COMPRESSION)});
        }
        serve();
    });
    const std::string& base = service.base_url();
    if (base.empty()) return 1;

    TempHome home;
    DanmakuSettings settings;
    settings.comment_base = base + "/";
    settings.video_page_base = base + "/video/";
    const std::string library = home.path() + "/下载/";
    for (int i = 0; i < files; ++i) {
        const std::string cid = std::to_string(100000 + i);
        write_bytes(library + "视频" + std::to_string(i / 10) + "/第" + std::to_string(i % 10) + "集S1E" +
                        std::to_string(i % 10 + 1) + ".ass",
                    ass_text(comment_document(100000 + i, 1), cid, "BV1xx411c7mD", settings));
    }
    settings.scroll_size = "30";
    const long rss_before = status_kib("VmRSS");
    const auto start = Clock::now();
    const RefreshCounts counts = refresh_danmaku(library, settings);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("files               %d found, %d rewritten, %d skipped, %d failed (%s comments each)\n",
                counts.found, counts.rewritten, counts.skipped, counts.failed,
                comments > 0 ? std::to_string(comments).c_str() : "3,600 to 9,600");
    std::printf("wall                %.2f s (%.1f ms per file)\n", wall,
                wall * 1000 / std::max(1, counts.found));
    std::printf("memory              peak %.1f MiB; resident %.1f MiB before, %.1f MiB after\n",
                status_kib("VmHWM") / 1024.0, rss_before / 1024.0, status_kib("VmRSS") / 1024.0);
    return counts.rewritten == files ? 0 : 1;
}
