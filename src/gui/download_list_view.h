#pragma once
// The download list: a table whose cells are read from the form on demand, so a burst of progress reports costs
// one repaint of the visible rows that changed.
#include <QAbstractTableModel>
#include <QTableView>

#include <string>
#include <vector>

#include "foundation/form.h"
#include "gui/form_binder.h"

namespace velmora {

class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DownloadListModel(Form& form, std::string list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Catches up with the form (GUI thread): appended rows are inserted, changed rows told as dataChanged, and
    // the model is reset only when the columns changed or the rows were deleted.
    void refresh(const ControlChanges& changes);
    const std::vector<ListColumn>& list_columns() const { return columns_; }

private:
    Form& form_;
    std::string list_;
    std::vector<ListColumn> columns_;
    int rows_ = 0;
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
    void paint_background(const QRegion& region);
    void show_tip(const QModelIndex& index);

    Form& form_;
    std::string list_;
    DownloadListModel* model_;
};

}  // namespace velmora
