#pragma once
// The library's grid of cards: cover thumbnail with the title under it; while the pointer rests on a card the
// cover shows enlarged under a shade with a play button.
#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <set>
#include <string>
#include <vector>

#include "app/form.h"
#include "gui/form_binder.h"

namespace velmora {

class CardModel : public QAbstractListModel {
    Q_OBJECT
public:
    CardModel(Form& form, std::string list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Catches up with the form; true when the cards were replaced rather than added to or changed.
    bool refresh();

private:
    struct Entry {
        std::string bytes;
        QPixmap picture;
        QString title;
    };
    Form& form_;
    std::string list_;
    std::vector<Entry> entries_;
    int card_set_ = 0;
};

class CardView : public QListView {
    Q_OBJECT
public:
    static constexpr int card_width = 251;
    static constexpr int card_height = 200;

    CardView(FormBinder& binder, const std::string& list, QWidget* parent = nullptr);
    CardModel* card_model() const { return model_; }
    // Where a card's play button is, relative to the card.
    static QRect play_rect() { return {101, 55, 48, 48}; }
    // The delegate tells which cards it drew; each is announced once until the cards are replaced.
    void card_painted(int index);
    QColor title_colour() const { return title_colour_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void announce_shown();
    // Tells of the announced cards that scrolled more than a screen away, so their pictures can go.
    void announce_hidden();

    std::string list_;
    Actions& actions_;
    CardModel* model_;
    std::set<int> announced_;
    std::set<int> to_announce_;
    QColor title_colour_{Qt::white};
};

}  // namespace velmora
