#pragma once
// The download list: a table that keeps what it shows of each row and, after a burst of progress reports, tells
// its view only the cells that now read differently, so one frame repaints just those.
#include <QAbstractTableModel>
#include <QTableView>

#include <optional>
#include <string>
#include <vector>

#include "app/form.h"
#include "gui/form_binder.h"

namespace velmora {

class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DownloadListModel(Form& form, std::string list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // progress_role: a running transfer's share done (0 to 1) in its 下载 cell; nothing elsewhere.
    static constexpr int progress_role = Qt::UserRole + 1;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Catches up with the form (GUI thread): appended rows are inserted, the cells that differ in the changed
    // rows are told as dataChanged, and the model is reset only when the columns changed or the rows were deleted.
    void refresh(const ControlChanges& changes);
    const std::vector<ListColumn>& list_columns() const { return columns_; }

private:
    // A row as the view shows it: per column the form's text, its conversion and the colour (0: the view's own).
    struct ShownRow {
        std::vector<std::string> cells;
        std::vector<QString> texts;
        std::vector<Argb> colours;
        std::vector<std::string> tips;  // empty: the text is the tip
        std::optional<double> progress;  // drawn as a bar behind the 下载 figure
    };
    ShownRow read_row(int row, const ShownRow* before = nullptr) const;
    void reset_rows(bool columns);
    void tell_changed_rows(const RowSet& rows, int known);  // rows below known only

    Form& form_;
    std::string list_;
    std::vector<ListColumn> columns_;
    std::vector<ShownRow> shown_;
};

class DownloadListView : public QTableView {
    Q_OBJECT
public:
    DownloadListView(FormBinder& binder, const std::string& list, QWidget* parent = nullptr);
    DownloadListModel* list_model() const { return model_; }

    static constexpr int tip_ms = 3000;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void refresh(const ControlChanges& changes);
    // Widths as the user left them, else wide enough for each column's longest text.
    void size_columns();
    void remember_widths();
    void paint_background(const QRegion& region);
    void show_tip(const QModelIndex& index);

    bool applying_widths_ = false;
    Form& form_;
    std::string list_;
    Actions& actions_;
    DownloadListModel* model_;
};

}  // namespace velmora
