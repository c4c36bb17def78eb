#include <QThread>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "gui/download_list_view.h"
#include "gui_fixture.h"

namespace velmora {
namespace {

using CoalescingTest = WindowTest;

// Ten workers report progress into the download list, 1,000 cell writes spread over about 100 ms: the view must
// catch up in a handful of refreshes, all on the GUI thread.
TEST_F(CoalescingTest, ABurstOfCellWritesBecomesAHandfulOfRefreshes) {
    constexpr int threads = 10;
    constexpr int writes_each = 100;
    for (int i = 0; i < threads; ++i) form.add_row(download_list);
    settle();
    window->binder().reset_counters();

    std::atomic<int> running{threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 1; i <= writes_each; ++i) {
                form.set_cell(download_list, t, 6, std::to_string(i) + " KB");
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            running.fetch_sub(1);
        });
    }
    // The GUI thread keeps running its event loop while the workers write.
    ASSERT_TRUE(wait_for([&] { return running.load() == 0; }));
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(wait_for([&] { return !window->binder().pending(); }));
    QApplication::processEvents();

    auto* model = find<DownloadListView>(download_list)->model();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(model->index(t, 6).data().toString(), "100 KB");
    const int refreshes = window->binder().refreshes_of(download_list);
    std::cout << "[ figure ] 1000 cell writes from 10 threads -> " << refreshes << " refreshes of the list in "
              << window->binder().frames() << " frames\n";
    RecordProperty("list_refreshes", refreshes);
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(refreshes, 50);
    EXPECT_EQ(window->binder().refreshes_off_thread(), 0);
}

}  // namespace
}  // namespace velmora
