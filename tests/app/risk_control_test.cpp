// A lookup held back by the service's risk control: waited out with doubling pauses on a clock the test
// drives, the window title telling why, and reported unreadable only when the retries are used up.
#include <gtest/gtest.h>

#include <atomic>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kList = "超级列表框_下载列表";
constexpr const char* kBvid = "BV1Cd411e7Fg";

// Sets today's interface form and a pace of 0 per second. The gate's clock is replaced, so each
// pause is recorded with the window title of that moment and nothing actually sleeps.
class RiskControl : public ::testing::Test {
  protected:
    void SetUp() override {
        prepare_program_state(core_);
        core_.desktop.install(&desktop_);
        ServiceHosts hosts = video_.hosts();
        hosts.form = ApiForm::Current;
        hosts.requests_per_second = 0;
        core_.settings.update([&hosts](Settings& s) {
            s.hosts = hosts;
            s.split_streams = false;
        });
        core_.service_gate.set_clock({.wait = [this](std::chrono::milliseconds pause) {
            pauses_.push_back(pause.count());
            titles_.push_back(core_.form.text(window_frame));
        }});
    }
    void TearDown() override {
        EXPECT_TRUE(wait_until_idle(std::chrono::seconds(60)));
        core_.desktop.install(nullptr);
    }
    // The details endpoint refuses the first `refusals` requests with -412, then answers.
    void refuse(int refusals) {
        // The counter is shared by every copy of the handler. fetch_sub returns the value before
        // the decrement, so with 3 the first three requests see 3, 2 and 1 and are refused, and
        // the fourth sees 0 and is answered.
        auto left = std::make_shared<std::atomic<int>>(refusals);
        service_.handle("GET", "/x/web-interface/view",
                        [left, details = video_.file("view_one_part.json")](const RecordedRequest&) {
                            if (left->fetch_sub(1) > 0) {
                                return FakeService::Answer{.body = R"({"code":-412,"message":"请求被拦截"})"};
                            }
                            return FakeService::Answer{.body = details};
                        });
    }

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture video_{service_};
    Core core_;
    std::vector<long> pauses_;
    std::vector<std::string> titles_;
};

// Each refusal is followed by a pause twice as long as the one before: 2000, 4000, 8000 ms. The
// title shows the wait during each pause and goes back to the bare name afterwards.
TEST_F(RiskControl, ThreeRefusalsAreWaitedOutAndTheVideoIsQueued) {
    refuse(3);
    EXPECT_TRUE(core_.session.queue_video(kBvid));
    EXPECT_EQ(pauses_, (std::vector<long>{2000, 4000, 8000}));
    EXPECT_EQ(titles_, (std::vector<std::string>{"Velmora - " + risk_wait_text(std::chrono::seconds(2)),
                                                 "Velmora - " + risk_wait_text(std::chrono::seconds(4)),
                                                 "Velmora - " + risk_wait_text(std::chrono::seconds(8))}));
    EXPECT_EQ(core_.form.text(window_frame), "Velmora");  // the wait is over
    ASSERT_EQ(core_.form.row_count(kList), 1);
    EXPECT_NE(core_.form.cell(kList, 0, 9), "解析失败");
    EXPECT_EQ(core_.session.counts().waiting, 1);
}

// After the third pause no further pause is taken. The fourth refusal fails the lookup, and the
// endpoint is asked exactly four times: the first try plus three retries.
TEST_F(RiskControl, FourRefusalsShowTheFailure) {
    refuse(4);
    EXPECT_FALSE(core_.session.queue_video(kBvid));
    EXPECT_EQ(pauses_, (std::vector<long>{2000, 4000, 8000}));
    ASSERT_EQ(core_.form.row_count(kList), 1);
    EXPECT_TRUE(core_.form.cell(kList, 0, 9).starts_with("解析失败: ")) << core_.form.cell(kList, 0, 9);
    EXPECT_EQ(core_.session.task(core_.list_presenter.task_at(0))->state, TaskState::LookupFailed);
    std::size_t asked = 0;
    for (const auto& request : service_.requests()) asked += request.path() == "/x/web-interface/view";
    EXPECT_EQ(asked, 4u);
}

}  // namespace
}  // namespace velmora
