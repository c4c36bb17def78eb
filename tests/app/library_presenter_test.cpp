// The 文件管理 page as the window drives it: loading a library into cards, each card's cover and title when
// it shows, dropped when it scrolls away, play and open through the recording desktop.
#include "app/library_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "support/fake_desktop.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

constexpr const char* kFolderBox = "编辑框_文件管理";
constexpr const char* kSearchBox = "编辑框_搜索";
constexpr const char* kLoad = "按钮_文件管理";

// Builds a minimal NFO with the given title and an id from the title's byte length: 第一部 is 9 UTF-8
// bytes, giving BV19.
std::string nfo(const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<movie>\r\n  <title>" + title +
           "</title>\r\n  <id>BV1" + std::to_string(title.size()) + "</id>\r\n</movie>\r\n";
}

// Sets up three folders: 甲 has a titled NFO, fanart and a video; 乙 has fanart but an NFO without a
// title; 丙 has a titled NFO but no fanart. The desktop answers every thumbnail request with the
// same bytes.
class LibraryPage : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desk_);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
        desk_.answer_thumbnail("PNG-thumbnail");
        write_bytes(root() + "甲/tvshow.nfo", nfo("第一部"));
        write_bytes(root() + "甲/fanart.jpg", "jpeg bytes");
        write_bytes(root() + "甲/开场S1E1.mp4", "v");
        write_bytes(root() + "乙/tvshow.nfo", "<movie><plot>没有标题</plot></movie>");
        write_bytes(root() + "乙/fanart.jpg", "jpeg bytes");
        write_bytes(root() + "丙/tvshow.nfo", nfo("没有封面"));
    }
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    std::string root() const { return home_.path() + "/库/"; }
    // Fills the folder and search boxes, clicks load, waits for the detached load, and checks that
    // it freed the busy slot.
    void load(const std::string& folder, const std::string& word = "") {
        form.set_text(kFolderBox, folder);
        form.set_text(kSearchBox, word);
        ASSERT_TRUE(core.actions.click(kLoad));
        ASSERT_TRUE(wait_until_idle());
        EXPECT_EQ(core.busy[kBusyLibrary], 0);
    }
    void show(int card) {
        core.actions.ui_event(library_cards, UiEvent::CardShown, card);
        ASSERT_TRUE(wait_until_idle());
    }

    TempHome home_;
    FakeDesktop desk_;
    Core core;
    Form& form = core.form;
};

// Cards are created empty in the library's order, and the window title reports the count and the
// time taken; the rfind from 0 tests a prefix.
TEST_F(LibraryPage, LoadsEmptyCardsInOrderAndTellsTheCountInTheTitle) {
    load(root());
    // 丙 (E4 B8 99) before 乙 (E4 B9 99) before 甲 (E7 94 B2).
    EXPECT_EQ(core.library_presenter.library(),
              (std::vector<std::string>{root() + "丙/tvshow.nfo", root() + "乙/tvshow.nfo",
                                        root() + "甲/tvshow.nfo"}));
    ASSERT_EQ(form.card_count(library_cards), 3);
    EXPECT_EQ(form.card(library_cards, 0).title, "");  // content comes when the card shows
    EXPECT_EQ(form.text(window_frame).rfind("Velmora - 加载3个视频,耗时：", 0), 0u)
        << form.text(window_frame);
    EXPECT_NE(form.text(window_frame).find("毫秒"), std::string::npos);
}

// Showing a card fills its title from the NFO. It also fills its picture with the desktop
// thumbnail when the folder has fanart.jpg, so 丙 stays without a picture and 乙 without a title.
TEST_F(LibraryPage, ACardGetsTitleAndCoverWhenShown) {
    load(root());
    for (int card = 0; card < 3; ++card) show(card);
    EXPECT_EQ(form.card(library_cards, 0).title, "没有封面");
    EXPECT_EQ(form.card(library_cards, 0).picture, "");
    EXPECT_EQ(form.card(library_cards, 1).title, "");  // an NFO without a title
    EXPECT_EQ(form.card(library_cards, 1).picture, "PNG-thumbnail");
    EXPECT_EQ(form.card(library_cards, 2).title, "第一部");
    EXPECT_EQ(form.card(library_cards, 2).picture, "PNG-thumbnail");

    // Scrolled far away the picture goes; shown again it comes back.
    core.actions.ui_event(library_cards, UiEvent::CardHidden, 2);
    // CardHidden acts at once without a wait, dropping the picture but keeping the title.
    EXPECT_EQ(form.card(library_cards, 2).picture, "");
    EXPECT_EQ(form.card(library_cards, 2).title, "第一部");
    show(2);
    EXPECT_EQ(form.card(library_cards, 2).picture, "PNG-thumbnail");
}

TEST_F(LibraryPage, SearchWordAndMissingFolder) {
    // The word keeps only 甲, the folder whose NFO carries 第一部.
    load(root(), "第一");
    EXPECT_EQ(core.library_presenter.library(), std::vector<std::string>{root() + "甲/tvshow.nfo"});
    // A folder that does not exist: the home folder's 下载/ instead.
    write_bytes(home_.path() + "/下载/视频/tvshow.nfo", nfo("下载的"));
    // A folder that does not exist falls back to the home folder's 下载/, where the NFO one level
    // deeper is found.
    load(home_.path() + "/no such folder");
    EXPECT_EQ(core.library_presenter.library(),
              std::vector<std::string>{home_.path() + "/下载/视频/tvshow.nfo"});
    EXPECT_EQ(form.card_count(library_cards), 1);
}

// While the slot is held, the click is refused with a failure notice and no cards are made.
TEST_F(LibraryPage, ASecondClickWhileLoadingIsRefused) {
    ASSERT_TRUE(core.busy.claim(kBusyLibrary));
    core.actions.click(kLoad);
    core.busy.release(kBusyLibrary);
    ASSERT_EQ(desk_.notices().size(), 1u);
    EXPECT_EQ(desk_.notices()[0].text, "正在加载文件列表");
    EXPECT_EQ(desk_.notices()[0].kind, "失败");
    EXPECT_EQ(form.card_count(library_cards), 0);
}

// CardPlay opens the first video in card 2's folder 甲 and gives a success notice; card 0 is 丙,
// which has no video, so nothing opens.
TEST_F(LibraryPage, PlayAndOpenThroughTheDesktop) {
    load(root());
    core.actions.ui_event(library_cards, UiEvent::CardPlay, 2);
    core.actions.ui_event(library_cards, UiEvent::CardPlay, 0);  // no video: nothing, no notice
    ASSERT_EQ(desk_.opened(), std::vector<std::string>{root() + "甲/开场S1E1.mp4"});
    ASSERT_EQ(desk_.notices().size(), 1u);
    EXPECT_EQ(desk_.notices()[0].text, "打开视频完成");
    EXPECT_EQ(desk_.notices()[0].kind, "完成");

    // The card menu offers play and open folder; choosing them by number opens the video again and
    // then the folder with its trailing slash, without another notice.
    core.actions.ui_event(library_cards, UiEvent::CardMenu, 2);
    ASSERT_EQ(desk_.menus().size(), 1u);
    EXPECT_EQ(desk_.menus()[0].items, (std::vector<std::string>{"播放视频", "打开目录"}));
    const std::vector<MenuEntry> items = core.menus.items();
    core.menus.on_command(MenuEvent::ItemChosen, items[0].number);
    core.menus.on_command(MenuEvent::ItemChosen, items[1].number);
    EXPECT_EQ(desk_.opened(), (std::vector<std::string>{root() + "甲/开场S1E1.mp4",
                                                        root() + "甲/开场S1E1.mp4", root() + "甲/"}));
    EXPECT_EQ(desk_.notices().size(), 1u);  // the menu plays without a notice
}

// With the box empty, the dialog starts in the home folder; the chosen folder is written to the
// box and loaded.
TEST_F(LibraryPage, ChooseFolderWritesTheBoxAndLoads) {
    desk_.answer_folders({root()});
    form.set_text(kFolderBox, "");
    ASSERT_TRUE(core.actions.click("按钮_选择目录"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(desk_.folder_starts(), std::vector<std::string>{home_.path()});
    EXPECT_EQ(form.text(kFolderBox), root());
    EXPECT_EQ(form.card_count(library_cards), 3);

    // Cancelled: the box and the cards stay.
    core.actions.click("按钮_选择目录");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(desk_.folder_starts().back(), root());
    EXPECT_EQ(form.text(kFolderBox), root());
    EXPECT_EQ(form.card_count(library_cards), 3);
}

}  // namespace
}  // namespace velmora
