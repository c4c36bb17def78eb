#pragma once
// The download road seen through the window: the road's bench with the window's Core, the recording desktop
// and the list's rows as the presenters make them.
#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "pipeline/road_fixture.h"
#include "support/fake_desktop.h"

namespace velmora {

class WindowRoadTest : public RoadBench<Core> {
  protected:
    void SetUp() override {
        prepare_program_state(core_);
        core_.desktop.install(&desktop_);
        core_.scheme_text_colour = kScheme;
        RoadBench::SetUp();
    }
    void TearDown() override {
        RoadBench::TearDown();
        core_.desktop.install(nullptr);
    }

    std::string cell(int row, int column) const { return core_.form.cell(download_list, row, column); }
    std::string state(int row) const { return cell(row, kStateColumn); }
    Argb state_colour(int row) const { return core_.form.cell_colour(download_list, row, kStateColumn); }
    std::string record(int row) const { return cell(row, kRecordColumn); }
    int rows() const { return core_.form.row_count(download_list); }
    DownloadTask task_in_row(int row) const {
        return core_.session.task(core_.list_presenter.task_at(row)).value_or(DownloadTask{});
    }

    static constexpr Argb kScheme = 0xFFFFFFFFu;

    FakeDesktop desktop_;
};

}  // namespace velmora
