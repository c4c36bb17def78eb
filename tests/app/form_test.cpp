/*
 * Checks the Form store that maps control names to properties, combo items, list rows and cells,
 * and cards. Reads of anything never written give fixed defaults, and out-of-range indices read as
 * empty without growing anything. Observers are told which control changed and what kind of change
 * it was, but only on a real change; list observers also get the rows touched. The observer runs
 * outside the form's lock, and concurrent writers and readers must leave whole rows and consistent
 * values.
 */
#include "app/form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velmora {

// Lets gtest print a RowRange in failure messages as first..last, plus whether all rows were
// removed; the tuple comparisons below need it to show readable values.
void PrintTo(const RowRange& rows, std::ostream* out) {
    *out << "rows " << rows.first << ".." << rows.last << (rows.all_removed ? " all removed" : "");
}

namespace {

constexpr const char* list = "超级列表框_下载列表";

// Unwritten controls read as defaults: empty text, unchecked, visible, selection -1, tab page 0,
// and title colour 0 for a tab page never coloured.
TEST(FormTest, PropertiesStartEmptyAndKeepWhatIsWritten) {
    Form form;
    EXPECT_EQ(form.text("编辑框_下载路径"), "");
    EXPECT_FALSE(form.checked("选择框_监控剪辑版"));
    EXPECT_TRUE(form.visible("图片框_用户头像"));
    EXPECT_EQ(form.selected("下拉框_热键"), -1);
    EXPECT_EQ(form.tab_page("选择夹_组件"), 0);

    form.set_text("编辑框_下载路径", "/media/视频");
    form.set_checked("选择框_监控剪辑版", true);
    form.set_colour("标签_用户信息", 0xFE000000);
    // The length constructor keeps the embedded zero byte, so the round trip shows that pictures
    // are kept as six-byte strings, not cut at the zero.
    form.set_picture("图片框_用户头像", std::string("\x89PNG\0x", 6));
    form.set_visible("图片框_用户头像", false);
    form.set_tab_page("选择夹_组件", 3);
    form.set_tab_title_colour("选择夹_组件", 1, 0xFF858585);

    EXPECT_EQ(form.text("编辑框_下载路径"), "/media/视频");
    EXPECT_TRUE(form.checked("选择框_监控剪辑版"));
    EXPECT_EQ(form.colour("标签_用户信息"), 0xFE000000u);
    EXPECT_EQ(form.picture("图片框_用户头像"), std::string("\x89PNG\0x", 6));
    EXPECT_FALSE(form.visible("图片框_用户头像"));
    EXPECT_EQ(form.tab_page("选择夹_组件"), 3);
    EXPECT_EQ(form.tab_title_colour("选择夹_组件", 1), 0xFF858585u);
    EXPECT_EQ(form.tab_title_colour("选择夹_组件", 2), 0u);
}

// Items are indexed from 0. An index past the end or a negative one gives an empty item, and
// clearing the items also resets the selection to -1.
TEST(FormTest, ComboItemsByIndexFromZero) {
    Form form;
    form.add_combo_item("下拉框_默认下载源", {"1080P", 80, 0xFFFFFFFF});
    form.add_combo_item("下拉框_默认下载源", {"720P", 64, 0xFFFFFFFF});
    form.set_selected("下拉框_默认下载源", 1);
    ASSERT_EQ(form.combo_count("下拉框_默认下载源"), 2);
    EXPECT_EQ(form.combo_item("下拉框_默认下载源", 1).title, "720P");
    EXPECT_EQ(form.combo_item("下拉框_默认下载源", 1).data, 64);
    EXPECT_EQ(form.combo_item("下拉框_默认下载源", 2).title, "");
    EXPECT_EQ(form.combo_item("下拉框_默认下载源", -1).title, "");

    form.clear_combo_items("下拉框_默认下载源");
    EXPECT_EQ(form.combo_count("下拉框_默认下载源"), 0);
    EXPECT_EQ(form.selected("下拉框_默认下载源"), -1);
}

// add_row returns the new row's index. set_cell on a missing row is ignored rather than growing
// the list, and reads outside the rows or columns give empty text.
TEST(FormTest, ListRowsCellsAndColours) {
    Form form;
    form.set_columns(list, {{"", 1, true}, {"序号", 55, true}, {"状态", 70, true}});
    EXPECT_EQ(form.add_row(list), 0);
    EXPECT_EQ(form.add_row(list), 1);
    EXPECT_EQ(form.add_row(list), 2);
    EXPECT_EQ(form.row_count(list), 3);

    form.set_cell(list, 1, 2, "下载中");
    EXPECT_EQ(form.cell(list, 1, 2), "下载中");
    EXPECT_EQ(form.cell(list, 1, 7), "");
    EXPECT_EQ(form.cell(list, 9, 0), "");
    form.set_cell(list, 9, 0, "ignored");  // a row that does not exist is not made
    EXPECT_EQ(form.row_count(list), 3);

    // A cell colour overrides the row colour for that cell only, until the row colour is set
    // again.
    form.set_row_colour(list, 1, 0xFFFFFFFF);
    form.set_cell_colour(list, 1, 2, 0xFF00FF00);
    EXPECT_EQ(form.cell_colour(list, 1, 2), 0xFF00FF00u);
    EXPECT_EQ(form.cell_colour(list, 1, 1), 0xFFFFFFFFu);
    form.set_row_colour(list, 1, 0xFFFF0000);  // a later row colour repaints the whole row
    EXPECT_EQ(form.cell_colour(list, 1, 2), 0xFFFF0000u);

    const ListRow row = form.row(list, 1);
    ASSERT_EQ(row.cells.size(), 3u);
    EXPECT_EQ(row.cells[2], "下载中");

    // ensure_visible records the row to bring into view. Deleting all rows resets it to -1 and
    // restarts numbering at 0, but the columns stay.
    form.ensure_visible(list, 2);
    EXPECT_EQ(form.visible_row(list), 2);
    form.delete_all_rows(list);
    EXPECT_EQ(form.row_count(list), 0);
    EXPECT_EQ(form.visible_row(list), -1);
    EXPECT_EQ(form.add_row(list), 0);  // numbering starts again after clearing
    EXPECT_EQ(form.columns(list).size(), 3u);
}

// add_card returns the card's index, the setters change one card each, and an index past the end
// reads as an empty card.
TEST(FormTest, Cards) {
    Form form;
    EXPECT_EQ(form.add_card("图标列表框_文件管理", {"", "第一部", "/lib/a/tvshow.nfo"}), 0);
    EXPECT_EQ(form.add_card("图标列表框_文件管理", {"", "第二部", "/lib/b/tvshow.nfo"}), 1);
    form.set_card_picture("图标列表框_文件管理", 1, "jpeg");
    form.set_card_title("图标列表框_文件管理", 0, "改名");
    EXPECT_EQ(form.card("图标列表框_文件管理", 1).picture, "jpeg");
    EXPECT_EQ(form.card("图标列表框_文件管理", 0).title, "改名");
    EXPECT_EQ(form.card("图标列表框_文件管理", 5).title, "");
    form.delete_all_cards("图标列表框_文件管理");
    EXPECT_EQ(form.card_count("图标列表框_文件管理"), 0);
}

// Each write that changes something sends one notice naming the control and a Change kind.
// Rewriting the same text sends none, and after unobserve with the id from observe the callback is
// no longer called.
TEST(FormTest, ObserversLearnWhichControlChangedAndOnlyOnChange) {
    Form form;
    std::vector<std::pair<std::string, Change>> seen;
    const int id = form.observe([&](const std::string& control, Change change) { seen.emplace_back(control, change); });

    form.set_text("编辑框_搜索", "猫");
    form.set_text("编辑框_搜索", "猫");  // same text: nothing to tell
    form.add_row(list);
    form.set_cell(list, 0, 1, "0");
    form.add_combo_item("下拉框_热键", {"F1", 0, 0});
    form.set_visible("热键标签", false);
    form.add_card("图标列表框_文件管理", {});

    const std::vector<std::pair<std::string, Change>> expected = {
        {"编辑框_搜索", Change::Property}, {list, Change::Rows},          {list, Change::Cells},
        {"下拉框_热键", Change::Items},    {"热键标签", Change::Visibility}, {"图标列表框_文件管理", Change::Cards},
    };
    EXPECT_EQ(seen, expected);

    form.unobserve(id);
    form.set_text("编辑框_搜索", "狗");
    EXPECT_EQ(seen.size(), expected.size());
}

// A list view repaints only what the notices name, so each row change must name the rows it touched.
TEST(FormTest, RowObserversLearnWhichRowsChanged) {
    struct Case {
        const char* what;
        std::function<void(Form&)> act;
        std::vector<std::tuple<std::string, Change, RowRange>> expected;
    };
    // Each case starts from three rows holding 0, 1 and 2 in column 1. Appending therefore gives
    // row 3, writing 0 into row 0 changes nothing, and row 3 does not exist yet. Deleting
    // everything sends one Rows notice with all_removed and no range; column changes, scrolling
    // and non-list writes carry a default RowRange.
    const std::vector<Case> cases = {
        {"appended row", [](Form& f) { f.add_row(list); }, {{list, Change::Rows, {3, 3}}}},
        {"cell text", [](Form& f) { f.set_cell(list, 2, 1, "7"); }, {{list, Change::Cells, {2, 2}}}},
        {"same cell text", [](Form& f) { f.set_cell(list, 0, 1, "0"); }, {}},
        {"cell of a missing row", [](Form& f) { f.set_cell(list, 3, 1, "x"); }, {}},
        {"row colour", [](Form& f) { f.set_row_colour(list, 1, 0xFFFFFFFF); }, {{list, Change::Cells, {1, 1}}}},
        {"cell colour", [](Form& f) { f.set_cell_colour(list, 0, 2, 0xFF00FF00); }, {{list, Change::Cells, {0, 0}}}},
        {"all rows deleted",
         [](Form& f) { f.delete_all_rows(list); },
         {{list, Change::Rows, {.all_removed = true}}}},
        {"deleted then appended",
         [](Form& f) {
             f.delete_all_rows(list);
             f.add_row(list);
         },
         {{list, Change::Rows, {.all_removed = true}}, {list, Change::Rows, {0, 0}}}},
        {"columns", [](Form& f) { f.set_columns(list, {{"", 1, true}}); }, {{list, Change::Items, {}}}},
        {"scrolled to a row", [](Form& f) { f.ensure_visible(list, 2); }, {{list, Change::Visibility, {}}}},
        {"a text", [](Form& f) { f.set_text("编辑框_搜索", "猫"); }, {{"编辑框_搜索", Change::Property, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Form form;
        form.set_columns(list, {{"", 1, true}, {"序号", 55, true}, {"状态", 70, true}});
        // Set-up runs before the observer is added, so only the case's own act is recorded.
        for (int row = 0; row < 3; ++row) form.set_cell(list, form.add_row(list), 1, std::to_string(row));
        std::vector<std::tuple<std::string, Change, RowRange>> seen;
        form.observe([&](const std::string& control, Change change, const RowRange& rows) {
            seen.emplace_back(control, change, rows);
        });
        c.act(form);
        EXPECT_EQ(seen, c.expected);
    }
}

// The observer's write to 编辑框_解析下载 sends a further notice, which the if skips, so it does not
// recurse.
TEST(FormTest, ObserverMayReadAndWriteTheForm) {
    Form form;
    std::string mirrored;
    form.observe([&](const std::string& control, Change) {
        if (control == "编辑框_解析链接") {
            mirrored = form.text(control);  // the form's lock is not held here
            form.set_text("编辑框_解析下载", mirrored);
        }
    });
    form.set_text("编辑框_解析链接", "BV1xx");
    EXPECT_EQ(mirrored, "BV1xx");
    EXPECT_EQ(form.text("编辑框_解析下载"), "BV1xx");
}

// Eight writers append 200 rows each and fill them, set a title and add a part item, while three
// readers loop until the writers are done.
TEST(FormTest, ConcurrentWritersAndReaders) {
    Form form;
    form.set_columns(list, {{"", 1, true}, {"序号", 55, true}, {"状态", 70, true}});
    constexpr int writers = 8;
    constexpr int rows_each = 200;
    std::atomic<int> notices{0};
    form.observe([&](const std::string&, Change) { notices.fetch_add(1, std::memory_order_relaxed); });

    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&form, w] {
            for (int i = 0; i < rows_each; ++i) {
                const int row = form.add_row(list);
                // Each writer fills the row index add_row gave it, so column 1 of every row must
                // equal its index whatever the interleaving.
                form.set_cell(list, row, 1, std::to_string(row));
                form.set_cell(list, row, 2, "writer " + std::to_string(w));
                // The low bits carry the writer number, which the final check recovers from the
                // text in column 2.
                form.set_cell_colour(list, row, 2, 0xFF000000u + static_cast<Argb>(w));
                form.set_text("编辑框_视频标题", "title " + std::to_string(w) + "/" + std::to_string(i));
                form.add_combo_item("下拉框_视频part", {"p", i, 0});
            }
        });
    }
    // Readers see consistent snapshots while the writers run.
    std::atomic<int> bad{0};
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!done.load()) {
                const int count = form.row_count(list);
                if (count > 0) {
                    const ListRow row = form.row(list, count - 1);
                    // A row counted by row_count must already have all three cells when read.
                    if (row.cells.size() != 3) bad.fetch_add(1);
                }
                const std::string title = form.text("编辑框_视频标题");
                if (!title.empty() && title.rfind("title ", 0) != 0) bad.fetch_add(1);
                (void)form.combo_item("下拉框_视频part", form.combo_count("下拉框_视频part") - 1);
            }
        });
    }
    // The writers are the first eight threads; they are joined before done is set, so the readers
    // run for the whole write phase.
    for (int w = 0; w < writers; ++w) threads[static_cast<std::size_t>(w)].join();
    done = true;
    for (std::size_t t = writers; t < threads.size(); ++t) threads[t].join();

    EXPECT_EQ(bad.load(), 0);
    ASSERT_EQ(form.row_count(list), writers * rows_each);
    std::set<std::string> indexes;
    for (int row = 0; row < writers * rows_each; ++row) {
        EXPECT_EQ(form.cell(list, row, 1), std::to_string(row));
        const std::string writer = form.cell(list, row, 2);
        ASSERT_EQ(writer.rfind("writer ", 0), 0u);
        EXPECT_EQ(form.cell_colour(list, row, 2), 0xFF000000u + static_cast<Argb>(std::stoi(writer.substr(7))));
        indexes.insert(form.cell(list, row, 1));
    }
    EXPECT_EQ(indexes.size(), static_cast<std::size_t>(writers * rows_each));
    EXPECT_EQ(form.combo_count("下拉框_视频part"), writers * rows_each);
    // Each iteration makes six changing writes, and the check asks for at least four per
    // iteration: 8 × 200 × 4 = 6400.
    EXPECT_GE(notices.load(), writers * rows_each * 4);
}

}  // namespace
}  // namespace velmora
