// The signed player answer of a part: its subtitles and the uploader's view points, read once.
#include "service/subtitle_list.h"

#include <gtest/gtest.h>

#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

// The fake player answer carries four view points in seconds. The 610–610 stretch is empty and the
// 700–650 one is reversed, so both are dropped. The rest become milliseconds, e.g. 95 s to 95000.
TEST(PlayerInfo, ViewPointsAreReadInOrderAndOddOnesLeftOut) {
    FakeService service;
    VideoFixture video(service);
    WbiFixture wbi(service);
    wbi.serve_signed("/x/player/wbi/v2", [](const RecordedRequest& r) {
        return FakeService::Answer{
            .body = demo_player_answer(std::stoll(query_value(r.target, "cid")),
                                       {{0, 95, "开场"}, {95, 610, "正题 & 问答"}, {610, 610, "空"}, {700, 650, "倒"}}),
            .content_type = "application/json"};
    });
    ServiceHosts hosts = video.hosts();
    hosts.form = ApiForm::Current;
    hosts.requests_per_second = 0;
    ServiceGate gate;

    const PlayerInfo info = read_player_info(hosts, "BV1De411m7Ab", "5001", "SESSDATA=s", gate);
    EXPECT_TRUE(info.read);
    EXPECT_TRUE(info.subtitles.empty());
    EXPECT_EQ(info.view_points, (std::vector<Chapter>{{0, 95000, "开场"}, {95000, 610000, "正题 & 问答"}}));
    // The answer is read through one signed request that carries both the cid and the bvid.
    const RecordedRequest asked = service.last_request();
    EXPECT_EQ(asked.path(), "/x/player/wbi/v2");
    EXPECT_TRUE(wbi.signed_now(asked.target));
    EXPECT_EQ(query_value(asked.target, "cid"), "5001");
    EXPECT_EQ(query_value(asked.target, "bvid"), "BV1De411m7Ab");

    // The original form has no such answer and asks nothing.
    hosts.form = ApiForm::Original;
    // Clearing first lets the empty-request check show that the original form sends nothing at
    // all.
    service.clear_requests();
    EXPECT_FALSE(read_player_info(hosts, "BV1De411m7Ab", "5001", "", gate).read);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace velmora
