/*
 * Shows one icon list of the form as a grid of same-sized cards. CardModel copies each card's
 * title and picture bytes out of the form and decodes a picture only when its bytes change; the
 * binder runs refresh whenever the list changes, and refresh resets, appends or updates rows as
 * needed. CardDelegate paints each card and reports the row to CardView, which collects the rows
 * and sends CardShown for each one after the paint. Scrolling a card more than a viewport's height
 * out of view sends CardHidden, after which the card can be announced again. A left release on the
 * play area sends CardPlay, and a context menu on a card sends CardMenu.
 */
#include "gui/card_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>

#include "app/actions.h"
#include "app/controls.h"
#include "gui/scheme_style.h"

namespace velmora {

namespace {

// Title and picture travel through the standard display and decoration roles, so data answers only
// these two.
constexpr int title_role = Qt::DisplayRole;
constexpr int picture_role = Qt::DecorationRole;

class CardDelegate : public QStyledItemDelegate {
public:
    // The play icon is loaded once per delegate and rendered on each hovered card.
    explicit CardDelegate(CardView* view) : QStyledItemDelegate(view), view_(view), play_(QStringLiteral(":/play.svg")) {}

    // Every card has the same size, which suits setUniformItemSizes in the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {CardView::card_width, CardView::card_height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row is reported before painting so the view can announce each drawn card; the view
        // defers the announcement itself.
        view_->card_painted(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPoint origin = option.rect.topLeft();
        const bool hover = option.state & QStyle::State_MouseOver;
        const QPixmap picture = index.data(picture_role).value<QPixmap>();

        // The hovered cover grows by 8 pixels in each direction around the same centre: 231x138 at
        // (10,10) becomes 247x154 at (2,2), both centred at (125.5,79).
        const QRect cover = hover ? QRect(origin + QPoint(2, 2), QSize(247, 154)) : QRect(origin + QPoint(10, 10), QSize(231, 138));
        QPainterPath clip;
        clip.addRoundedRect(cover, 6, 6);
        painter->setClipPath(clip);
        // A card without a decodable picture shows a rounded block in the palette's alternate base
        // colour.
        if (picture.isNull())
            painter->fillRect(cover, option.palette.color(QPalette::AlternateBase));
        else
            painter->drawPixmap(cover, picture.scaled(cover.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        if (hover) {
            // The rounded clip is still set, so the shade darkens only the enlarged cover.
            // play_rect is relative to the card, so it is moved by the card's origin.
            painter->fillRect(QRect(origin, QSize(251, 158)), QColor(0, 0, 0, 90));
            play_.render(painter, QRectF(CardView::play_rect().translated(origin)));
        }
        // Clipping ends here so the title can be drawn below the cover.
        painter->setClipping(false);

        QFont font = option.font;
        font.setPixelSize(14);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(view_->title_colour());
        const QRect title(origin + QPoint(0, 159), QSize(251, 40));
        const QString text =
            QFontMetrics(font).elidedText(index.data(title_role).toString(), Qt::ElideRight, title.width() * 2 - 20);
        painter->drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
        painter->restore();
    }

private:
    CardView* view_;
    // Mutable because render is non-const while paint is const.
    mutable QSvgRenderer play_;
};

}  // namespace

CardModel::CardModel(Form& form, std::string list, QObject* parent)
    : QAbstractListModel(parent), form_(form), list_(std::move(list)) {}

int CardModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
    const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
    if (role == title_role) return entry.title;
    if (role == picture_role) return entry.picture;
    return {};
}

bool CardModel::refresh() {
    const int count = form_.card_count(list_);
    const int card_set = form_.card_set(list_);
    // A smaller count or a different card set means the cards were replaced. All entries are
    // dropped in one reset and then read again, e.g. 5 entries with a new count of 3 become 0 and
    // then 3.
    if (count < static_cast<int>(entries_.size()) || card_set != card_set_) {
        card_set_ = card_set;
        beginResetModel();
        entries_.clear();
        endResetModel();
    }
    // Read after the possible reset, so filling a model that had no entries also counts as a
    // replacement.
    const bool replaced = entries_.empty();
    // Growth with the same card set only appends rows, e.g. 5 entries and a count of 8 insert rows
    // 5 to 7.
    if (count > static_cast<int>(entries_.size())) {
        beginInsertRows({}, static_cast<int>(entries_.size()), count - 1);
        entries_.resize(static_cast<std::size_t>(count));
        endInsertRows();
    }
    for (int i = 0; i < count; ++i) {
        const Card card = form_.card(list_, i);
        Entry& entry = entries_[static_cast<std::size_t>(i)];
        const QString title = QString::fromStdString(card.title);
        // Comparing the raw bytes avoids decoding an unchanged picture again and emitting
        // dataChanged for an unchanged card.
        if (card.picture == entry.bytes && title == entry.title) continue;
        if (card.picture != entry.bytes) {
            std::string(card.picture).swap(entry.bytes);  // an emptied picture gives its buffer back
            entry.picture = QPixmap();
            // Bytes that fail to decode leave a null pixmap, which the delegate paints as a plain
            // block.
            if (!card.picture.empty())
                entry.picture.loadFromData(reinterpret_cast<const uchar*>(card.picture.data()),
                                           static_cast<uint>(card.picture.size()));
        }
        entry.title = title;
        emit dataChanged(index(i), index(i));
    }
    return replaced;
}

CardView::CardView(FormBinder& binder, const std::string& list, QWidget* parent)
    : QListView(parent), list_(list), actions_(binder.actions()), model_(new CardModel(binder.form(), list, this)) {
    setModel(model_);
    setItemDelegate(new CardDelegate(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(6);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // A card far out of view gives up its picture; drawn again, it is announced again.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CardView::announce_hidden);
    binder.bind(list, [this](ChangeSet) {
        // After a replacement the old row numbers mean other cards, so every card drawn from now
        // on is announced afresh.
        if (model_->refresh()) announced_.clear();
    });
    // Titles are written in the scheme's text colour, which the window frame carries.
    Form& form = binder.form();
    binder.bind(window_frame, [this, &form](ChangeSet) {
        const Argb colour = form.colour(window_frame);
        // A zero colour means no scheme has been applied yet, so titles fall back to white.
        title_colour_ = colour ? argb_colour(colour) : QColor(Qt::white);
        viewport()->update();
    });
}

void CardView::card_painted(int index) {
    // A row that is already announced or already waiting is ignored, so repeated paints of a card
    // send nothing more.
    if (announced_.count(index) || to_announce_.count(index)) return;
    // Only the first row of a batch schedules the zero-delay timer; later rows join the same
    // pending set.
    const bool first = to_announce_.empty();
    to_announce_.insert(index);
    // Handlers run outside the paint, once the view has drawn.
    if (first) QTimer::singleShot(0, this, &CardView::announce_shown);
}

void CardView::announce_shown() {
    std::set<int> shown;
    // Swapping first empties the pending set, so rows painted while the handlers run start a new
    // batch.
    shown.swap(to_announce_);
    for (int index : shown) {
        if (!announced_.insert(index).second) continue;
        actions_.ui_event(list_, UiEvent::CardShown, index);
    }
}

void CardView::announce_hidden() {
    const QRect viewport_rect = viewport()->rect();
    // The kept area reaches one viewport height above and below the view: with a 600-pixel
    // viewport it spans -600 to 1200, and only cards wholly outside it count as hidden.
    const QRect kept = viewport_rect.adjusted(0, -viewport_rect.height(), 0, viewport_rect.height());
    // Rows are collected before erasing, because erasing from announced_ while looping over it
    // would break the loop.
    std::vector<int> hidden;
    for (int index : announced_) {
        if (!visualRect(model_->index(index)).intersects(kept)) hidden.push_back(index);
    }
    for (int index : hidden) {
        announced_.erase(index);
        actions_.ui_event(list_, UiEvent::CardHidden, index);
    }
}

void CardView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    // The click point is taken relative to the card and tested against play_rect: a card offset of
    // (120,70) lies inside x 101 to 148 and y 55 to 102.
    const QPoint inside = event->position().toPoint() - visualRect(index).topLeft();
    if (play_rect().contains(inside)) actions_.ui_event(list_, UiEvent::CardPlay, index.row());
}

void CardView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A menu request over empty space sends nothing.
    if (index.isValid()) actions_.ui_event(list_, UiEvent::CardMenu, index.row());
}

}  // namespace velmora
