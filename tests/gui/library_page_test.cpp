// The 文件管理 page in the real window: a click loads a library of real folders into the card grid, the cards
// on screen get their decoded covers and titles, and a scroll to the end lets the first cards' pictures go.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/card_view.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

constexpr int kVideos = 60;

class LibraryPage : public ::testing::Test {
  protected:
    void SetUp() override {
        prepare_program_state(core_);
        window_ = std::make_unique<MainWindow>(core_);
        desktop_ = std::make_unique<QtDesktop>(window_.get(), core_.menus);
        core_.desktop.install(desktop_.get());
        window_->show();
        core_.form.set_tab_page(main_tabs, 2);
        QApplication::processEvents();
    }
    void TearDown() override {
        EXPECT_TRUE(wait_until_idle());
        core_.desktop.install(nullptr);
        window_.reset();
    }
    std::string cover(int index) const { return core_.form.card(library_cards, index).picture; }

    TempHome home_;
    Core core_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QtDesktop> desktop_;
};

TEST_F(LibraryPage, CardsShowCoversOnScreenAndDropThemWhenScrolledAway) {
    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    const std::string library = home_.path() + "/下载/";
    for (int i = 0; i < kVideos; ++i) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "v%03d/", i);
        write_bytes(library + folder + "tvshow.nfo",
                    "<movie><title>视频 " + std::to_string(i) + "</title></movie>");
        write_bytes(library + folder + "fanart.jpg", jpeg.toStdString());
    }
    core_.form.set_text("编辑框_文件管理", library);
    QTest::mouseClick(window_->findChild<QPushButton*>("按钮_文件管理"), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return core_.form.card_count(library_cards) == kVideos && !cover(0).empty(); }, 30000));
    EXPECT_EQ(core_.form.card(library_cards, 0).title, "视频 0");
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(QByteArray::fromStdString(cover(0)), "PNG"));
    EXPECT_EQ(thumbnail.size(), QSize(251, 141));  // decoded at card size, its shape kept
    EXPECT_TRUE(cover(kVideos - 1).empty());       // far below the screen: never decoded

    auto* grid = window_->findChild<CardView*>(QString::fromStdString(library_cards));
    ASSERT_NE(grid, nullptr);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover(kVideos - 1).empty() && cover(0).empty(); }, 30000));
    EXPECT_EQ(core_.form.card(library_cards, kVideos - 1).title, "视频 59");
    EXPECT_EQ(core_.form.card(library_cards, 0).title, "视频 0");  // the title stays
}

}  // namespace
}  // namespace velmora
