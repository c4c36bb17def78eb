#include "gui/download_list_view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QToolTip>

#include "app/actions.h"
#include "gui/scheme_style.h"

namespace velmora {

DownloadListModel::DownloadListModel(Form& form, std::string list, QObject* parent)
    : QAbstractTableModel(parent), form_(form), list_(std::move(list)) {}

int DownloadListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DownloadListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(form_.cell(list_, index.row(), index.column()));
        case Qt::ForegroundRole:
            if (const Argb colour = form_.cell_colour(list_, index.row(), index.column())) return argb_colour(colour);
            return {};
        default:
            return {};
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    return QString::fromStdString(columns_[static_cast<std::size_t>(section)].title);
}

void DownloadListModel::refresh(ChangeSet changes) {
    const int rows = form_.row_count(list_);
    if (changes & change_bit(Change::Items)) {
        beginResetModel();
        columns_ = form_.columns(list_);
        rows_ = rows;
        endResetModel();
        return;
    }
    if (!(changes & (change_bit(Change::Rows) | change_bit(Change::Cells)))) return;
    if (rows < rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    // The view repaints only the rows it shows.
    if (rows_ > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

DownloadListView::DownloadListView(FormBinder& binder, const std::string& list, QWidget* parent)
    : QTableView(parent), form_(binder.form()), list_(list), actions_(binder.actions()), model_(new DownloadListModel(binder.form(), list, this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    connect(this, &QAbstractItemView::entered, this, &DownloadListView::show_tip);
    binder.bind(list, [this](ChangeSet changes) { refresh(changes); });
}

void DownloadListView::refresh(ChangeSet changes) {
    model_->refresh(changes);
    if (changes & change_bit(Change::Items)) {
        const auto& columns = model_->list_columns();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    }
    if (changes & change_bit(Change::Visibility)) {
        const int row = form_.visible_row(list_);
        if (row >= 0 && row < model_->rowCount()) scrollTo(model_->index(row, 1));
    }
}

void DownloadListView::show_tip(const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), text, viewport(), visualRect(index), tip_ms);
}

bool DownloadListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) QToolTip::hideText();
    // The tip is shown on entering a cell; the view's own tool-tip handling stays out of the way.
    if (event->type() == QEvent::ToolTip) return true;
    return QTableView::viewportEvent(event);
}

void DownloadListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    selectRow(index.row());
    actions_.ui_event(list_, UiEvent::RowMenu, index.row());
}

}  // namespace velmora
