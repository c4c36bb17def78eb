#include "app/notice_layout.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(NoticeLayoutTest, WidthFollowsTheCodePage936Length) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {"任务添加完成", 230},                     // 12 bytes
        {"登录失败,请重新获取二维码登录", 350},    // 29 bytes
        {"一二三四五六七八九", 230},               // 18 bytes
        {"一二三四五六七八九十", 350},             // exactly 20 bytes
        {"abcdefghijklmnopqrs", 230},              // 19
        {"abcdefghijklmnopqrst", 350},             // 20
        {"", 230},
    };
    for (const auto& c : cases) EXPECT_EQ(notice_width(c.text), c.width) << c.text;
}

TEST(NoticeLayoutTest, IconByKind) {
    EXPECT_EQ(notice_icon("完成"), NoticeIcon::Tick);
    EXPECT_EQ(notice_icon("失败"), NoticeIcon::Cross);
    EXPECT_EQ(notice_icon("提示"), NoticeIcon::None);
    EXPECT_EQ(notice_icon(""), NoticeIcon::None);
    EXPECT_EQ(notice_icon("完成 "), NoticeIcon::None);
    EXPECT_EQ(notice_icon(kStayingFailure), NoticeIcon::Cross);
}

// A failure stays long enough to be read; one the user must act on stays until clicked away.
TEST(NoticeLayoutTest, HoldByKind) {
    EXPECT_EQ(notice_hold_ms("完成"), 1500);
    EXPECT_EQ(notice_hold_ms("提示"), 1500);
    EXPECT_GE(notice_hold_ms("失败"), 5000);
    EXPECT_EQ(notice_hold_ms(kStayingFailure), 0);
}

TEST(NoticeLayoutTest, PlaceAndStacking) {
    EXPECT_EQ(notice_left(915), 342);
    EXPECT_EQ(notice_start_top(577), 577);  // from below the lower edge
    EXPECT_EQ(notice_target_top(0, 577), 497);
    EXPECT_EQ(notice_target_top(1, 577), 437);
    EXPECT_EQ(notice_target_top(2, 577), 377);
    EXPECT_EQ(notice_target_top(0, 900), 820);  // a grown window keeps them at its lower edge
}

}  // namespace
}  // namespace velmora
