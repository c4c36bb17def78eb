// The files a media reader needs beside each part, on the whole download road against today's answers: the
// part's own description, its picture (the first frame the service lists, else one taken from the merged file)
// and the chapters its merge writes (the uploader's view points, a season episode's opening and ending).
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "library/whole_file.h"
#include "pipeline/batch_queue.h"
#include "pipeline/command.h"
#include "road_fixture.h"
#include "support/season_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string file_text(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(read_whole_file(path, bytes)) << path;
    return bytes;
}

// Every NFO and comment document under the folder, checked by a strict XML parser; the names of those it
// refuses, with its words.
std::string malformed_side_files(const std::string& folder, int& checked) {
    std::string refused;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (path.ends_with(".nfo") || path.ends_with(".xml")) {
            ++checked;
            const CommandResult lint = run_command({"xmllint", "--noout", path});
            if (!lint.started || lint.exit_code != 0) refused += path + ": " + lint.output + "\n";
        }
    }
    return refused;
}

struct ProbedChapter {
    double start = 0;
    double end = 0;
    std::string title;
    bool operator==(const ProbedChapter&) const = default;
};

// The chapters ffprobe reads from the file.
std::vector<ProbedChapter> chapters_of(const std::string& file) {
    const CommandResult probe = run_command({"ffprobe", "-v", "error", "-show_chapters", "-of", "json", file});
    Json answer;
    EXPECT_TRUE(probe.exit_code == 0 && answer.parse(probe.output)) << probe.output;
    std::vector<ProbedChapter> chapters;
    for (std::size_t i = 0; i < answer.count("chapters"); ++i) {
        const std::string at = "chapters[" + std::to_string(i) + "]";
        chapters.push_back({std::stod(answer.get_text(at + ".start_time")), std::stod(answer.get_text(at + ".end_time")),
                            answer.get_text(at + ".tags.title")});
    }
    return chapters;
}

// A part of three seconds, picture and sound apart, so chapters have room: made once, empty when ffmpeg could not.
const DemoMedia& three_seconds() {
    static const DemoMedia media = [] {
        const fs::path folder = fs::temp_directory_path() / ("velmora-chapters-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string picture = (folder / "p.mp4").string();
        const std::string sound = (folder / "s.m4a").string();
        run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=64x48:rate=10:duration=3", "-c:v", "mpeg4", "-an", picture});
        run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                     "-c:a", "aac", "-vn", sound});
        DemoMedia made{read_bytes(picture), read_bytes(sound), demo_media().single};
        fs::remove_all(folder);
        return made;
    }();
    return media;
}

bool is_jpeg(const std::string& bytes) { return bytes.size() > 3 && bytes.starts_with("\xFF\xD8\xFF"); }

class LibraryFilesRoad : public RoadTest {
  protected:
    void SetUp() override {
        RoadTest::SetUp();
        change_settings([](Settings& s) {
            s.hosts.form = ApiForm::Current;
            s.hosts.requests_per_second = 0;
            s.subtitles = false;
        });
        wbi_.serve_signed("/x/player/wbi/playurl", fixture_.current_stream_list());
    }
    // The player answer of every part: view points for the cid named, none for the others.
    void serve_view_points(long long cid, const std::vector<DemoViewPoint>& points) {
        wbi_.serve_signed("/x/player/wbi/v2", [cid, points](const RecordedRequest& r) {
            const long long asked = std::stoll(query_value(r.target, "cid"));
            return FakeService::Answer{.body = demo_player_answer(asked, asked == cid ? points : std::vector<DemoViewPoint>{}),
                                       .content_type = "application/json"};
        });
    }
    bool all_complete() const {
        for (int row = 0; row < rows(); ++row) {
            if (!is_complete(task_in_row(row).state)) return false;
        }
        return rows() > 0;
    }

    WbiFixture wbi_{service_};
};

TEST_F(LibraryFilesRoad, EveryPartHasItsDescriptionPictureAndTheViewPointsAsChapters) {
    serve_view_points(5001, {{0, 1, "开场"}, {1, 3, "正题 = 要点"}});
    const DemoVideo video{.parts = {"开场", "正片", "花絮"}, .seconds = 3, .first_frames = true};
    ASSERT_FALSE(three_seconds().picture.empty());
    serve_demo_video(fixture_, service_, video, three_seconds());
    ASSERT_TRUE(core_.session.queue_video(video.bvid, true, 80));
    run_queued_tasks();
    ASSERT_TRUE(all_complete()) << state(0) << " " << task_in_row(0).note;
    const std::string folder = video_folder(video);

    const std::string show = file_text(folder + "/tvshow.nfo");
    EXPECT_NE(show.find("\r\n<tvshow>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <studio>演示者</studio>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <uniqueid type=\"bilibili\" default=\"true\">BV1De411m7Ab</uniqueid>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <runtime>1</runtime>\r\n"), std::string::npos);
    EXPECT_NE(show.find("  <dateadded>"), std::string::npos);
    for (int n = 1; n <= 3; ++n) {
        const std::string stem = folder + "/" + video.parts[n - 1] + "S1E" + std::to_string(n);
        SCOPED_TRACE(stem);
        const std::string episode = file_text(stem + ".nfo");
        EXPECT_NE(episode.find("<episodedetails>\r\n  <title>" + video.parts[n - 1] + "</title>\r\n"), std::string::npos);
        EXPECT_NE(episode.find("  <episode>" + std::to_string(n) + "</episode>\r\n"), std::string::npos);
        EXPECT_NE(episode.find(">BV1De411m7Ab_p" + std::to_string(n) + "</uniqueid>"), std::string::npos);
        // The first frame the details list, as the service serves it.
        EXPECT_EQ(file_text(stem + "-thumb.jpg"), fixture_.cover_bytes());
    }
    EXPECT_EQ(chapters_of(folder + "/开场S1E1.mp4"),
              (std::vector<ProbedChapter>{{0, 1, "开场"}, {1, 3, "正题 = 要点"}}));
    EXPECT_TRUE(chapters_of(folder + "/正片S1E2.mp4").empty());

    int checked = 0;
    EXPECT_EQ(malformed_side_files(folder, checked), "");
    EXPECT_EQ(checked, 1 + 3 + 3);  // tvshow.nfo, and per part its description and comment document
}

TEST_F(LibraryFilesRoad, APartWithoutAListedFrameGetsOneFromItsMergedFileAndAFailureIsTold) {
    serve_view_points(0, {});
    const DemoVideo video{.bvid = "BV1Si411n7Gl", .title = "一段演示", .category = "生活", .parts = {"一段演示"},
                          .first_cid = 6001};
    queue_demo(video);
    run_queued_tasks();
    ASSERT_TRUE(all_complete()) << state(0);
    const std::string stem = video_folder(video) + "/一段演示S1E1";
    EXPECT_TRUE(is_jpeg(file_text(stem + "-thumb.jpg")));
    EXPECT_NE(file_text(stem + ".nfo").find("  <plot>一段演示用的视频</plot>\r\n"), std::string::npos);
    EXPECT_EQ(task_in_row(0).note, "");

    // A picture that cannot be written is a reason beside the finished part, never its failure: here a link
    // left under its name, which is never written through.
    const DemoVideo linked{.bvid = "BV1Lk411c7Lk", .title = "链接", .category = "生活", .parts = {"链"},
                           .first_cid = 6101};
    const std::string folder = video_folder(linked);
    fs::create_directories(folder);
    const std::string outside = home_.path() + "/outside.jpg";
    fs::create_symlink(outside, folder + "/链S1E1-thumb.jpg");
    queue_demo(linked);
    run_queued_tasks();
    const DownloadTask part = task_in_row(2);
    EXPECT_EQ(part.bvid, "BV1Lk411c7Lk");
    EXPECT_EQ(part.state, TaskState::Merged);
    EXPECT_TRUE(fs::exists(folder + "/链S1E1.mp4"));
    EXPECT_NE(part.note.find("分集图片: "), std::string::npos) << part.note;
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(LibraryFilesRoad, ASeasonEpisodesOpeningAndEndingAreChapters) {
    SeasonFixture seasons{service_};
    DemoSeason season{.episodes = demo_episodes(1, 1)};
    season.episodes[0].seconds = 3;
    // The ending is marked past the part's end, as the service's marks sometimes are: it ends with the part.
    season.episodes[0].clips = {{"CLIP_TYPE_OP", 0, 0.5}, {"CLIP_TYPE_ED", 2.5, 4}};
    seasons.serve_season(season);
    ASSERT_FALSE(three_seconds().picture.empty());
    serve_season_files(service_, season, three_seconds());
    change_settings([](Settings& s) { s.split_streams = true; });
    const BatchOutcome outcome = queue_batch(
        core_, classify_batch_link(fixture_.hosts().main_site + "/bangumi/play/ss4501", fixture_.hosts()));
    ASSERT_EQ(outcome.queued, 1);
    ASSERT_TRUE(tick_until([this] { return all_complete(); })) << state(0) << " " << task_in_row(0).note;
    ASSERT_TRUE(wait_idle());
    const std::string stem = home_.path() + "/下载/番剧/演示番剧/第1集的标题S1E1";
    EXPECT_EQ(chapters_of(stem + ".mp4"),
              (std::vector<ProbedChapter>{{0, 0.5, "片头"}, {0.5, 2.5, "正片"}, {2.5, 3, "片尾"}}));
    // The episode's picture is the one the season lists for it.
    EXPECT_EQ(file_text(stem + "-thumb.jpg"), fixture_.cover_bytes());
}

}  // namespace
}  // namespace velmora
