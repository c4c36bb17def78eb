/*
 * These tests check how the download list's model tells its views about form changes, and how the
 * list paints. RowSetTest covers the merging of added row ranges into sorted, disjoint runs.
 * ListRowsTest fills 50 rows, changes the form, calls settle, and compares the dataChanged,
 * rowsInserted and modelReset signals against the narrowest report expected. The painting tests
 * record repainted regions, sample pixels below the rows, compare the list's own delegate with
 * QStyledItemDelegate pixel for pixel, and measure the blue of a progress bar.
 */
#include <QPaintEvent>
#include <QSignalSpy>
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

#include "gui/download_list_view.h"
#include "gui/form_binder.h"
#include "gui_fixture.h"

namespace velmora {
namespace {

TEST(RowSetTest, MergesRowsIntoDisjointRuns) {
    struct Case {
        const char* what;
        std::vector<RowSet::Run> added;
        std::vector<RowSet::Run> runs;
    };
    const std::vector<Case> cases = {
        {"apart", {{3, 3}, {7, 7}}, {{3, 3}, {7, 7}}},
        {"neighbours", {{3, 3}, {4, 4}}, {{3, 4}}},
        {"neighbour before", {{4, 4}, {3, 3}}, {{3, 4}}},
        {"inside a run", {{5, 9}, {6, 7}}, {{5, 9}}},
        {"same row again", {{2, 2}, {2, 2}, {2, 2}}, {{2, 2}}},
        {"overlapping the end", {{2, 8}, {8, 10}}, {{2, 10}}},
        {"bridging two runs", {{7, 7}, {3, 3}, {4, 6}}, {{3, 7}}},
        {"covering several runs", {{1, 2}, {5, 6}, {12, 12}, {0, 9}}, {{0, 9}, {12, 12}}},
        {"no row", {{-1, -1}, {4, 3}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh set, so no runs carry over from the case before.
        RowSet rows;
        for (const auto& run : c.added) rows.add(run.first, run.last);
        EXPECT_EQ(rows.runs(), c.runs);
        // empty() has to agree with the runs list, including in the case where every range was
        // dropped.
        EXPECT_EQ(rows.empty(), c.runs.empty());
    }
}

class ListRowsTest : public WindowTest {
protected:
    static constexpr int rows = 50;

    // Column 1 gets a value in each new row so every row has content. Switching to tab page 0 puts
    // the list on screen, which the painting tests rely on. The counters are reset after the fill
    // so the setup's own refreshes do not count toward refreshes_of.
    void SetUp() override {
        WindowTest::SetUp();
        view = find<DownloadListView>(download_list);
        ASSERT_NE(view, nullptr);
        model = view->list_model();
        for (int row = 0; row < rows; ++row) form.set_cell(download_list, form.add_row(download_list), 1, "0");
        form.set_tab_page(main_tabs, 0);
        settle();
        ASSERT_EQ(model->rowCount(), rows);
        window->binder().reset_counters();
    }

    // What the model told its views, one line per signal, in order.
    std::vector<std::string> told_after(const std::function<void()>& act) {
        std::vector<std::string> told;
        const auto connections = connect_log(&told);
        act();
        settle();
        for (const auto& connection : connections) QObject::disconnect(connection);
        return told;
    }

    // It builds the same text as the dataChanged logger, so expected lines compare equal to logged
    // ones.
    static std::string changed(int first, int last, int first_column, int last_column) {
        return "changed " + std::to_string(first) + ".." + std::to_string(last) + " columns " +
               std::to_string(first_column) + ".." + std::to_string(last_column);
    }

    DownloadListView* view = nullptr;
    DownloadListModel* model = nullptr;

private:
    std::vector<QMetaObject::Connection> connect_log(std::vector<std::string>* told) {
        return {
            QObject::connect(model, &QAbstractItemModel::dataChanged,
                             [told](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                                 told->push_back("changed " + std::to_string(top_left.row()) + ".." +
                                                 std::to_string(bottom_right.row()) + " columns " +
                                                 std::to_string(top_left.column()) + ".." +
                                                 std::to_string(bottom_right.column()));
                             }),
            QObject::connect(model, &QAbstractItemModel::rowsInserted,
                             [told](const QModelIndex&, int first, int last) {
                                 told->push_back("inserted " + std::to_string(first) + ".." + std::to_string(last));
                             }),
            QObject::connect(model, &QAbstractItemModel::modelReset, [told] { told->push_back("reset"); }),
        };
    }
};

// Progress reports on rows 3 and 7 between two frames: one refresh, and the model names those two rows only, and
// of each the cells that read differently.
TEST_F(ListRowsTest, ABurstOnTwoRowsIsToldForThoseRowsOnly) {
    QSignalSpy data_changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // There are twenty rounds of writes to the same cells. Only the last text, 20MB, and the
    // colours survive to the single settle that follows.
    for (int i = 1; i <= 20; ++i) {
        form.set_cell(download_list, 3, 6, std::to_string(i) + "MB");
        form.set_cell(download_list, 7, 6, std::to_string(i) + "MB");
        form.set_row_colour(download_list, 7, 0xFFFFFFFF);
        form.set_cell_colour(download_list, 3, 9, 0xFF00FF00);
    }
    settle();

    // All eighty writes are folded into one refresh, counted since the counters were reset in
    // SetUp.
    EXPECT_EQ(window->binder().refreshes_of(download_list), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    std::vector<std::string> told;
    for (const auto& signal : data_changed) {
        const auto top_left = signal[0].value<QModelIndex>();
        const auto bottom_right = signal[1].value<QModelIndex>();
        told.push_back(changed(top_left.row(), bottom_right.row(), top_left.column(), bottom_right.column()));
    }
    // Row 3: a text in column 6 and the colour of column 9; row 7: its colour, so every cell.
    const int last_column = model->columnCount() - 1;
    // Row 3 changed columns 6 and 9, and they are reported as one span 6..9 that includes the
    // unchanged 7 and 8. Row 7's new colour touches every cell, so its span covers all columns,
    // and the text in column 6 falls inside it. The signals come in row order.
    EXPECT_EQ(told, (std::vector<std::string>{changed(3, 3, 6, 9), changed(7, 7, 0, last_column)}));
    EXPECT_EQ(model->index(7, 6).data().toString(), "20MB");
    EXPECT_EQ(model->index(3, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
}

// A cell's tip, when it has one, is what the tip box shows over it; a change of the tip alone reaches the view.
TEST_F(ListRowsTest, CellTipShowsInsteadOfItsText) {
    form.set_cell(download_list, 4, 9, "无法写入");
    settle();
    // The cell has no tip yet, so the tooltip role returns the cell's text.
    EXPECT_EQ(model->index(4, 9).data(Qt::ToolTipRole).toString(), "无法写入");
    // Only the tip changes here, yet it is still reported, as a single cell.
    const auto told = told_after([&] { form.set_cell_tip(download_list, 4, 9, "/库/知识: Not a directory"); });
    EXPECT_EQ(told, (std::vector<std::string>{changed(4, 4, 9, 9)}));
    EXPECT_EQ(model->index(4, 9).data(Qt::ToolTipRole).toString(), "/库/知识: Not a directory");
    EXPECT_EQ(model->index(4, 9).data().toString(), "无法写入");
}

// Each case states what the act does to the form, the exact signal log expected, and the row count
// after it.
TEST_F(ListRowsTest, EachKindOfRowChangeIsToldAsNarrowlyAsItCan) {
    struct Case {
        const char* what;
        std::function<void(Form&)> act;
        std::function<std::vector<std::string>()> told;
        int rows_after;
    };
    const std::vector<Case> cases = {
        {"appended rows",
         [](Form& f) {
             // Three appended rows give one insertion of rows 50..52. Their new cells are not
             // reported again as changes.
             for (int i = 0; i < 3; ++i) f.set_cell(download_list, f.add_row(download_list), 1, "新");
         },
         [] { return std::vector<std::string>{"inserted 50..52"}; }, rows + 3},
        {"appended rows and a cell of an old row",
         [](Form& f) {
             f.add_row(download_list);
             // The insertion and the change to an old row are reported separately, with the
             // insertion first.
             f.set_cell(download_list, 10, 9, "正在下载");
         },
         [] { return std::vector<std::string>{"inserted 50..50", changed(10, 10, 9, 9)}; }, rows + 1},
        {"cells of several rows",
         [](Form& f) {
             f.set_cell(download_list, 20, 9, "正在下载");
             f.set_cell(download_list, 21, 7, "1秒");
             f.set_cell(download_list, 21, 8, "1.0 MB/S");
             f.set_cell(download_list, 40, 9, "正在下载");
         },
         [] {
             // Each row gets its own signal with its own column span; neighbouring rows 20 and 21
             // are not joined, and row 21's columns 7 and 8 form one span.
             return std::vector<std::string>{changed(20, 20, 9, 9), changed(21, 21, 7, 8), changed(40, 40, 9, 9)};
         },
         rows},
        {"written over with what was shown",
         [](Form& f) {
             f.set_cell(download_list, 12, 9, "正在下载");
             f.set_cell(download_list, 12, 9, "");
             f.set_cell_colour(download_list, 13, 9, 0xFF00FF00);
             // The final state of rows 12 and 13 reads as it did before, so nothing is reported.
             // Row 12's text goes back to empty. The row colour 0, written after the cell colour,
             // leaves row 13 looking as it was shown.
             f.set_row_colour(download_list, 13, 0);
         },
         [] { return std::vector<std::string>{}; }, rows},
        {"more than half the rows",
         [](Form& f) {
             for (int row = 5; row < 45; row += 2) f.set_cell(download_list, row, 9, "正在下载");
             // The first loop writes 20 rows (5, 7, ..., 43) and the second writes 6 (6, 8, ...,
             // 16), for 26 of the 50 rows. That is more than half, so one span 5..43 replaces 26
             // separate signals.
             for (int row = 6; row < 18; row += 2) f.set_cell(download_list, row, 9, "正在下载");
         },
         [] { return std::vector<std::string>{changed(5, 43, 9, 9)}; }, rows},
        {"all rows deleted", [](Form& f) { f.delete_all_rows(download_list); },
         [] { return std::vector<std::string>{"reset"}; }, 0},
        {"all rows deleted and as many written again",
         [](Form& f) {
             // A table emptied and refilled to the same size is still reported as a reset, not as
             // a chain of changes.
             f.delete_all_rows(download_list);
             for (int row = 0; row < rows; ++row) f.set_cell(download_list, f.add_row(download_list), 1, "新");
         },
         [] { return std::vector<std::string>{"reset"}; }, rows},
        {"a bar's share", [](Form& f) { f.set_row_progress(download_list, 7, 0.5); },
         [] { return std::vector<std::string>{changed(7, 7, 6, 6)}; }, rows},
        {"a text elsewhere", [](Form& f) { f.set_text("编辑框_解析链接", "BV1xx"); },
         [] { return std::vector<std::string>{}; }, rows},
    };
    // Every case rebuilds the 50 rows and settles before logging starts, so the earlier cases and
    // the rebuild do not show in its log.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.delete_all_rows(download_list);
        for (int row = 0; row < rows; ++row) form.set_cell(download_list, form.add_row(download_list), 1, "0");
        settle();
        ASSERT_EQ(model->rowCount(), rows);
        EXPECT_EQ(told_after([&] { c.act(form); }), c.told());
        EXPECT_EQ(model->rowCount(), c.rows_after);
    }
}

// Records the areas of the list that were painted.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Paint regions are added together across events. Returning false lets each paint event
        // reach the viewport as usual.
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

TEST_F(ListRowsTest, OnlyTheChangedRowsAreRepainted) {
    ASSERT_TRUE(view->isVisible());
    // The row rectangles are measured before recording starts. Row 5 lies between the two rows
    // that will change.
    const QRect row_3 = view->visualRect(model->index(3, 2));
    const QRect row_5 = view->visualRect(model->index(5, 2));
    const QRect row_7 = view->visualRect(model->index(7, 2));
    ASSERT_TRUE(view->viewport()->rect().contains(row_7));

    PaintRecorder recorder;
    view->viewport()->installEventFilter(&recorder);
    // The page's first showing is still being laid out and painted, whole: let that pass first, until the event
    // loop goes round twice without painting the list.
    view->viewport()->update();
    ASSERT_TRUE(wait_for([&] { return !recorder.painted.isEmpty(); }));
    // Any paint resets the count, so the loop ends only after two event-loop rounds in a row with
    // nothing painted.
    for (int quiet = 0; quiet < 2;) {
        recorder.painted = {};
        QApplication::processEvents();
        quiet = recorder.painted.isEmpty() ? quiet + 1 : 0;
    }
    form.set_cell(download_list, 3, 2, "视频:第三行");
    form.set_cell(download_list, 7, 2, "视频:第七行");
    settle();
    ASSERT_TRUE(wait_for([&] { return !recorder.painted.isEmpty(); }));
    // One more round collects any paint events still queued behind the first one.
    QApplication::processEvents();
    view->viewport()->removeEventFilter(&recorder);

    EXPECT_TRUE(recorder.painted.contains(row_3.center()));
    EXPECT_TRUE(recorder.painted.contains(row_7.center()));
    // Row 5 must not be touched at all, so this checks for no overlap rather than just checking
    // its centre.
    EXPECT_FALSE(recorder.painted.intersects(row_5));
}

// The list paints its own background; below the last row it shows the scheme's field colour, not what was there.
TEST_F(WindowTest, TheListBelowItsRowsShowsTheFieldColour) {
    form.add_row(download_list);
    form.set_cell(download_list, 0, 2, "视频:一行");
    form.set_tab_page(main_tabs, 0);
    settle();
    auto* view = find<DownloadListView>(download_list);
    const QImage image = view->viewport()->grab().toImage();
    // The sampled point is 4 pixels above the viewport's bottom, and the assertion that follows
    // confirms it lies below the only row.
    const QPoint below(image.width() / 2, image.height() - 4);
    ASSERT_GT(image.height() - 4, view->visualRect(view->model()->index(0, 2)).bottom());
    EXPECT_EQ(image.pixelColor(below), QColor(0x2f, 0x31, 0x36));  // the dark scheme's field
}

// The list paints its cells itself, for speed; they must look as the item view's own painting has them: colours,
// selection, focus and a text too long for its column.
TEST_F(WindowTest, CellsLookAsTheItemViewPaintsThem) {
    for (int row = 0; row < 4; ++row) {
        form.add_row(download_list);
        form.set_cell(download_list, row, 1, std::to_string(row));
        form.set_cell(download_list, row, 2, "视频:一个很长的标题，列宽放不下的部分在提示里看得到，还有更多的字");
        form.set_cell(download_list, row, 9, "正在下载");
        // Every row has a colour of the scheme, as the list's presenter gives it (an unreadable one would be
        // made readable, which the item view's painting does not do).
        form.set_row_colour(download_list, row, 0xFFD0D0D0);
    }
    // Row 1 differs from the others in colour, and one cell of row 2 gets its own colour, so both
    // kinds of colouring are compared.
    form.set_row_colour(download_list, 1, 0xFFFFFFFF);
    form.set_cell_colour(download_list, 2, 9, 0xFF00FF00);
    form.set_tab_page(main_tabs, 0);
    settle();
    auto* view = find<DownloadListView>(download_list);
    view->setFocus();
    // Making row 1 current and selected, with the view focused, brings selection and focus
    // painting into the comparison.
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 2), QItemSelectionModel::SelectCurrent |
                                                                          QItemSelectionModel::Rows);
    settle();
    const QImage ours = view->viewport()->grab().toImage();

    QAbstractItemDelegate* own = view->itemDelegate();
    QStyledItemDelegate standard;
    // The standard delegate is a local, so the list's own delegate is put back before it is
    // destroyed at the end of the test.
    view->setItemDelegate(&standard);
    settle();
    const QImage theirs = view->viewport()->grab().toImage();
    view->setItemDelegate(own);

    ASSERT_EQ(ours.size(), theirs.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) differing += ours.pixel(x, y) != theirs.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A running transfer's 下载 cell holds a bar as long as the share done its row is given; other rows hold none,
// whatever their cells read.
TEST_F(WindowTest, ARunningTransferShowsItsProgressAsABar) {
    auto* view = find<DownloadListView>(download_list);
    form.set_tab_page(main_tabs, 0);
    // Both rows read as running, but only row 0 gets a share, so any bar drawn in row 1 would come
    // from the cell texts alone.
    for (const char* state : {"正在下载", "正在下载"}) {
        const int row = form.add_row(download_list);
        form.set_cell(download_list, row, 5, "4.00MB");
        form.set_cell(download_list, row, 6, "1.00MB");
        form.set_cell(download_list, row, 9, state);
        if (row == 0) form.set_row_progress(download_list, row, 0.25);
    }
    settle();
    const QImage shot = view->viewport()->grab().toImage();
    // How blue a stretch of the cell is, on average, a line below its top.
    auto blueness = [&](int row, double from, double to) {
        const QRect cell = view->visualRect(view->model()->index(row, 6));
        int sum = 0;
        int count = 0;
        for (int x = cell.left() + int(cell.width() * from); x < cell.left() + int(cell.width() * to); ++x, ++count) {
            const QColor c = shot.pixelColor(x, cell.top() + 5);
            sum += c.blue() - c.red();
        }
        // An empty stretch returns 0, so there is no division by zero.
        return count ? sum / count : 0;
    };
    // A share of 0.25 fills the first quarter, so 0.05 to 0.2 lies inside the done part and 0.4 to
    // 0.95 inside the track.
    const int done = blueness(0, 0.05, 0.2);    // the quarter done
    const int left = blueness(0, 0.4, 0.95);    // the track of what is left
    const int none = blueness(1, 0.05, 0.95);   // a row without a share
    EXPECT_GT(done, left + 20) << done << " " << left;
    EXPECT_GT(left, none + 10) << left << " " << none;
}

}  // namespace
}  // namespace velmora
