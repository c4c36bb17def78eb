#include "gui/download_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/actions.h"
#include "app/control_names.h"
#include "app/controls.h"
#include "app/download_list_presenter.h"
#include "gui/scheme_style.h"

namespace velmora {

namespace {

// How far a running transfer has come, as the model tells it; nothing for other cells.
std::optional<double> transfer_fraction(const QModelIndex& index) {
    const QVariant progress = index.data(DownloadListModel::progress_role);
    if (!progress.isValid()) return std::nullopt;
    return progress.toDouble();
}

// Paints a cell as the style does for one line of text without icon or check box, but without the style's
// measuring of the text first: that laid the text out and shaped it a second time for every painted cell.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        painter->save();
        painter->setClipRect(cell.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
        QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(cell.state & QStyle::State_Active)) group = QPalette::Inactive;
        if (const auto fraction = transfer_fraction(index)) {
            // A progress bar behind the figure of a running transfer.
            const QRect bar = cell.rect.adjusted(2, 4, -2, -4);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(58, 122, 254, 60));
            painter->drawRoundedRect(bar, 3, 3);
            painter->setBrush(QColor(58, 122, 254, 170));
            painter->drawRoundedRect(QRectF(bar).adjusted(0, 0, -(1.0 - *fraction) * bar.width(), 0), 3, 3);
        }
        if (!cell.text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect text_rect = cell.rect.adjusted(margin, 0, -margin, 0);
            const bool selected = cell.state & QStyle::State_Selected;
            QColor text = cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
            // A state's colour on the scheme's field; the selection's own colours read already.
            if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && !selected)
                text = readable_colour(text, view->viewport()->palette().color(view->viewport()->backgroundRole()));
            painter->setPen(text);
            painter->setFont(cell.font);
            painter->drawText(text_rect, static_cast<int>(cell.displayAlignment) | Qt::TextSingleLine,
                              cell.fontMetrics.elidedText(cell.text, cell.textElideMode, text_rect.width()));
        }
        if (cell.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(cell);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }
};

// The title takes the room the other columns leave.
constexpr int kTitleColumn = 2;

// The widest text a column commonly holds, so that a speed or a size is not cut: "999.99MB", "999.9 KB/S".
QString widest_text(int column) {
    switch (column) {
        case 1: return QStringLiteral("9999");
        case 4: return QStringLiteral("高清 1080P60 H.265");
        case kSizeColumn:
        case kDoneColumn: return QStringLiteral("999.99MB");
        case kTimeColumn: return QStringLiteral("9999秒");
        case kSpeedColumn: return QStringLiteral("999.9 KB/S");
        case kStateColumn: return QStringLiteral("合并完成");
        default: return {};
    }
}

// The widths the user gave the columns, as kept in the settings ("55,290,80,…"); empty when there are none or
// they do not fit the columns.
std::vector<int> saved_widths(const std::string& text, std::size_t columns) {
    std::vector<int> widths;
    for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const int width = part.toInt(&number);
        if (!number || width < 1 || width > 2000) return {};
        widths.push_back(width);
    }
    return widths.size() == columns ? widths : std::vector<int>{};
}

}  // namespace

DownloadListModel::DownloadListModel(Form& form, std::string list, QObject* parent)
    : QAbstractTableModel(parent), form_(form), list_(std::move(list)) {}

int DownloadListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int DownloadListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const ShownRow& row = shown_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return row.texts[column];
        case Qt::ToolTipRole:
            return row.tips[column].empty() ? row.texts[column] : QString::fromStdString(row.tips[column]);
        case Qt::ForegroundRole:
            if (const Argb colour = row.colours[column]) return argb_colour(colour);
            return {};
        case progress_role:
            if (index.column() == kDoneColumn && row.progress) return *row.progress;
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

DownloadListModel::ShownRow DownloadListModel::read_row(int row, const ShownRow* before) const {
    ListRow cells = form_.row(list_, row);
    ShownRow shown;
    const std::size_t columns = columns_.size();
    cells.cells.resize(columns);
    cells.tips.resize(columns);
    shown.texts.reserve(columns);
    shown.colours.reserve(columns);
    for (std::size_t column = 0; column < columns; ++column) {
        // Most cells of a reported row still read as before: their conversion is kept.
        const bool same = before && before->cells[column] == cells.cells[column];
        shown.texts.push_back(same ? before->texts[column] : QString::fromStdString(cells.cells[column]));
        const bool own = column < cells.colours.size() && cells.colours[column];
        shown.colours.push_back(own ? *cells.colours[column] : cells.colour);
    }
    shown.cells = std::move(cells.cells);
    shown.tips = std::move(cells.tips);
    shown.progress = cells.progress;
    return shown;
}

void DownloadListModel::reset_rows(bool columns) {
    beginResetModel();
    if (columns) columns_ = form_.columns(list_);
    shown_.clear();
    const int rows = form_.row_count(list_);
    shown_.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) shown_.push_back(read_row(row));
    endResetModel();
}

void DownloadListModel::refresh(const ControlChanges& pending) {
    const ChangeSet changes = pending.changes;
    if (changes & change_bit(Change::Items)) return reset_rows(true);
    if (!(changes & (change_bit(Change::Rows) | change_bit(Change::Cells)))) return;
    const int rows = form_.row_count(list_);
    const int known = rowCount();
    if (pending.rows_removed || rows < known) return reset_rows(false);
    if (rows > known) {
        beginInsertRows({}, known, rows - 1);
        for (int row = known; row < rows; ++row) shown_.push_back(read_row(row));
        endInsertRows();
    }
    // Rows inserted just now were read fresh; of the others, only the changed ones are read again.
    if (known == 0) return;
    if (!pending.rows.empty()) return tell_changed_rows(pending.rows, known);
    // Told of a change without its rows: any row may differ.
    RowSet every_row;
    every_row.add(0, known - 1);
    tell_changed_rows(every_row, known);
}

void DownloadListModel::tell_changed_rows(const RowSet& rows, int known) {
    struct Changed {
        int row;
        int first_column;
        int last_column;
    };
    std::vector<Changed> changed;
    for (const auto& run : rows.runs()) {
        for (int row = run.first; row <= run.last && row < known; ++row) {
            ShownRow& shown = shown_[static_cast<std::size_t>(row)];
            ShownRow fresh = read_row(row, &shown);
            int first = -1;
            int last = -1;
            for (int column = 0; column < columnCount(); ++column) {
                const auto c = static_cast<std::size_t>(column);
                const bool bar_moved = column == kDoneColumn && fresh.progress != shown.progress;
                if (fresh.cells[c] == shown.cells[c] && fresh.colours[c] == shown.colours[c] &&
                    fresh.tips[c] == shown.tips[c] && !bar_moved) {
                    continue;
                }
                if (first < 0) first = column;
                last = column;
            }
            if (first < 0) continue;  // written over with what it showed already
            shown = std::move(fresh);
            changed.push_back({row, first, last});
        }
    }
    if (changed.empty()) return;
    if (static_cast<int>(changed.size()) * 2 > rowCount()) {
        int first_column = columnCount();
        int last_column = 0;
        for (const auto& c : changed) {
            first_column = std::min(first_column, c.first_column);
            last_column = std::max(last_column, c.last_column);
        }
        emit dataChanged(index(changed.front().row, first_column), index(changed.back().row, last_column));
        return;
    }
    for (const auto& c : changed) emit dataChanged(index(c.row, c.first_column), index(c.row, c.last_column));
}

DownloadListView::DownloadListView(FormBinder& binder, const std::string& list, QWidget* parent)
    : QTableView(parent), form_(binder.form()), list_(list), actions_(binder.actions()), model_(new DownloadListModel(binder.form(), list, this)) {
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    // Widths the user drags are kept; the settings remember them.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!applying_widths_ && column != kTitleColumn && list_ == download_list) remember_widths();
    });
    // A style sheet background leaves the viewport see-through, and every changed row would repaint the page,
    // tabs and frame beneath the list as well; the viewport paints its own background instead (viewportEvent).
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QAbstractItemView::entered, this, &DownloadListView::show_tip);
    binder.bind_list(list, [this](const ControlChanges& changes) { refresh(changes); });
}

void DownloadListView::refresh(const ControlChanges& pending) {
    // The list follows new rows while its end is in view; one scrolled up to read stays where it is.
    const QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    model_->refresh(pending);
    const ChangeSet changes = pending.changes;
    if (changes & change_bit(Change::Items)) size_columns();
    if ((changes & change_bit(Change::Visibility)) && following) {
        const int row = form_.visible_row(list_);
        updateGeometries();  // the scroll range must take the new rows before scrolling to one
        if (row >= 0 && row < model_->rowCount()) scrollTo(model_->index(row, 1));
    }
}

void DownloadListView::size_columns() {
    const auto& columns = model_->list_columns();
    // Only the download list's widths are kept.
    const std::vector<int> saved =
        list_ == download_list ? saved_widths(form_.text(control::编辑框_列宽), columns.size()) : std::vector<int>{};
    const QFontMetrics metrics(font());
    applying_widths_ = true;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const auto column = static_cast<std::size_t>(c);
        int width = columns[column].width;
        if (!saved.empty()) {
            width = saved[column];
        } else if (const QString widest = list_ == download_list ? widest_text(c) : QString(); !widest.isEmpty()) {
            width = std::max(width, metrics.horizontalAdvance(widest) + 16);
        }
        horizontalHeader()->setSectionResizeMode(c, c == kTitleColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
        setColumnWidth(c, width);
    }
    applying_widths_ = false;
}

void DownloadListView::remember_widths() {
    QStringList widths;
    for (int c = 0; c < model_->columnCount(); ++c) widths << QString::number(columnWidth(c));
    form_.set_text(control::编辑框_列宽, widths.join(',').toStdString());
}

void DownloadListView::paint_background(const QRegion& region) {
    // The style sheet's background of the list is a plain colour, which it puts in the viewport's palette.
    QPainter painter(viewport());
    const QBrush& brush = viewport()->palette().brush(viewport()->backgroundRole());
    for (const QRect& rect : region) painter.fillRect(rect, brush);
}

void DownloadListView::show_tip(const QModelIndex& index) {
    const QString text = index.data(Qt::ToolTipRole).toString();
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
    actions_.ui_event(list_, UiEvent::RowMenu, index.row());
}

}  // namespace velmora
