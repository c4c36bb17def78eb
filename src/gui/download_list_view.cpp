#include "gui/download_list_view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <vector>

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

void DownloadListModel::refresh(const ControlChanges& pending) {
    const ChangeSet changes = pending.changes;
    const int rows = form_.row_count(list_);
    if (changes & change_bit(Change::Items)) {
        beginResetModel();
        columns_ = form_.columns(list_);
        rows_ = rows;
        endResetModel();
        return;
    }
    if (!(changes & (change_bit(Change::Rows) | change_bit(Change::Cells)))) return;
    if (pending.rows_removed || rows < rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    const int known = rows_;
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (known == 0 || columns_.empty()) return;
    const int last_column = columnCount() - 1;
    if (pending.rows.empty()) {
        // Told of a change without its rows: every row may differ.
        emit dataChanged(index(0, 0), index(known - 1, last_column));
        return;
    }
    // Inserted rows are painted anyway; of the rows shown before, only the changed ones are told.
    std::vector<RowSet::Run> runs;
    int changed = 0;
    for (auto run : pending.rows.runs()) {
        if (run.first >= known) break;
        run.last = std::min(run.last, known - 1);
        changed += run.last - run.first + 1;
        runs.push_back(run);
    }
    if (runs.empty()) return;
    if (changed * 2 > known) {
        emit dataChanged(index(runs.front().first, 0), index(runs.back().last, last_column));
        return;
    }
    for (const auto& run : runs) emit dataChanged(index(run.first, 0), index(run.last, last_column));
}

DownloadListView::DownloadListView(FormBinder& binder, const std::string& list, QWidget* parent)
    : QTableView(parent), form_(binder.form()), list_(list), model_(new DownloadListModel(binder.form(), list, this)) {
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
    // A style sheet background leaves the viewport see-through, and every changed row would repaint the page,
    // tabs and frame beneath the list as well; the viewport paints its own background instead (viewportEvent).
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QAbstractItemView::entered, this, &DownloadListView::show_tip);
    binder.bind_list(list, [this](const ControlChanges& changes) { refresh(changes); });
}

void DownloadListView::refresh(const ControlChanges& pending) {
    model_->refresh(pending);
    const ChangeSet changes = pending.changes;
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

void DownloadListView::paint_background(const QRegion& region) {
    // The style sheet's background of the list is a plain colour, which it puts in the viewport's palette.
    QPainter painter(viewport());
    const QBrush& brush = viewport()->palette().brush(viewport()->backgroundRole());
    for (const QRect& rect : region) painter.fillRect(rect, brush);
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
    if (event->type() == QEvent::Paint) paint_background(static_cast<QPaintEvent*>(event)->region());
    if (event->type() == QEvent::Leave) QToolTip::hideText();
    // The tip is shown on entering a cell; the view's own tool-tip handling stays out of the way.
    if (event->type() == QEvent::ToolTip) return true;
    return QTableView::viewportEvent(event);
}

void DownloadListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    selectRow(index.row());
    ui_event(list_, UiEvent::RowMenu, index.row());
}

}  // namespace velmora
