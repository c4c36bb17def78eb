/*
 * Keeps the state of every control in a map from control name to a shared Control record, guarded
 * by mutex_. Each getter locks, looks the name up with find and returns a default for a name never
 * written, so reads never create entries. Each setter locks, creates the record through at,
 * usually returns early when the value is unchanged, and only after the lock is released calls
 * notify. notify copies the observer list under observers_mutex_ and calls each observer with no
 * lock held, so an observer may read or write the form again without deadlocking. List rows keep
 * per-cell vectors that grow on demand, never shrinking.
 */
#include "app/form.h"

#include <utility>

namespace velmora {

// One record per control name, holding every kind of state at once; a name used as a list simply
// leaves the combo and tab fields at their defaults.
struct Form::Control {
    std::string text;
    bool checked = false;
    Argb colour = 0;
    std::string picture;
    // Defaults to true, matching visible(), which reports an unknown control as visible.
    bool visible = true;
    std::vector<ComboItem> items;
    // -1 means nothing is chosen; set_selected clamps anything lower to -1.
    int selected = -1;
    int tab_page = 0;
    std::map<int, Argb> tab_colours;
    std::vector<ListColumn> columns;
    std::vector<ListRow> rows;
    // -1 until ensure_visible names an existing row; delete_all_rows resets it.
    int visible_row = -1;
    std::vector<Card> cards;
    int card_set = 0;  // counts delete_all_cards
};

namespace {

// The sign is tested before the cast, so only non-negative values are compared; in_range(2, 3) is
// true, while in_range(3, 3) and in_range(-1, 3) are false.
bool in_range(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// Only ever grows the three per-cell vectors, so afterwards every column below cells can be
// indexed; new colours are absent, so they fall back to the row colour, and new tips are empty, so
// they fall back to the cell text.
ListRow& grow_cells(ListRow& row, std::size_t cells) {
    if (row.cells.size() < cells) row.cells.resize(cells);
    if (row.colours.size() < cells) row.colours.resize(cells);
    if (row.tips.size() < cells) row.tips.resize(cells);
    return row;
}

}  // namespace

// Caller holds mutex_. operator[] inserts an empty pointer for a new name, which is then filled,
// so the reference returned always points at a live record.
Form::Control& Form::at(const std::string& name) {
    auto& slot = controls_[name];
    if (!slot) slot = std::make_shared<Control>();
    return *slot;
}

// Caller holds mutex_ and uses the pointer only while it is held; returns nullptr rather than
// creating a record.
const Form::Control* Form::find(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second.get();
}

// The snapshot holds shared pointers, so an observer removed by unobserve during a notice can
// still receive that one notice. Because ids only increase, observers are called in the order they
// registered.
void Form::notify(const std::string& control, Change change, const RowRange& rows) {
    std::vector<std::shared_ptr<const RowObserver>> observers;
    {
        std::lock_guard lock(observers_mutex_);
        observers.reserve(observers_.size());
        for (const auto& [id, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) (*observer)(control, change, rows);
}

// Wraps a plain Observer so that it ignores the row range; both overloads draw ids from the same
// counter.
int Form::observe(Observer observer) {
    return observe(RowObserver(
        [observer = std::move(observer)](const std::string& control, Change change, const RowRange&) {
            observer(control, change);
        }));
}

// Ids start at 1 and count up, never reused, so unobserve with an old id can't remove a newer
// observer.
int Form::observe(RowObserver observer) {
    std::lock_guard lock(observers_mutex_);
    const int id = next_observer_++;
    observers_.emplace(id, std::make_shared<const RowObserver>(std::move(observer)));
    return id;
}

void Form::unobserve(int id) {
    std::lock_guard lock(observers_mutex_);
    observers_.erase(id);
}

// ---- Properties ----

std::string Form::text(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? c->text : std::string();
}

void Form::set_text(const std::string& control, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        // Writing the same text sends no notice, which is the rule for every simple property
        // setter here.
        if (c.text == text) return;
        c.text = text;
    }
    notify(control, Change::Property);
}

bool Form::checked(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c && c->checked;
}

void Form::set_checked(const std::string& control, bool checked) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        if (c.checked == checked) return;
        c.checked = checked;
    }
    notify(control, Change::Property);
}

Argb Form::colour(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? c->colour : 0;
}

void Form::set_colour(const std::string& control, Argb colour) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        if (c.colour == colour) return;
        c.colour = colour;
    }
    notify(control, Change::Property);
}

std::string Form::picture(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? c->picture : std::string();
}

void Form::set_picture(const std::string& control, const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        if (c.picture == bytes) return;
        c.picture = bytes;
    }
    notify(control, Change::Property);
}

bool Form::visible(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    // An unknown control reads as visible, unlike the other getters, which read as false, 0 or
    // empty.
    return !c || c->visible;
}

void Form::set_visible(const std::string& control, bool visible) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        if (c.visible == visible) return;
        c.visible = visible;
    }
    // Visibility is reported as its own kind of change, not as Property.
    notify(control, Change::Visibility);
}

// ---- Combo boxes ----

void Form::add_combo_item(const std::string& control, const ComboItem& item) {
    {
        std::lock_guard lock(mutex_);
        // Items are not deduplicated; adding the same item twice lists it twice.
        at(control).items.push_back(item);
    }
    notify(control, Change::Items);
}

void Form::clear_combo_items(const std::string& control) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        c.items.clear();
        // Clearing drops the choice too, and a notice is sent even when the list was already
        // empty.
        c.selected = -1;
    }
    notify(control, Change::Items);
}

int Form::combo_count(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? static_cast<int>(c->items.size()) : 0;
}

ComboItem Form::combo_item(const std::string& control, int index) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    if (!c || !in_range(index, c->items.size())) return {};
    return c->items[static_cast<std::size_t>(index)];
}

int Form::selected(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? c->selected : -1;
}

void Form::set_selected(const std::string& control, int index) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        // Only the lower bound is enforced, so -5 is stored as -1; the index is not checked
        // against the item count.
        if (index < -1) index = -1;
        if (c.selected == index) return;
        c.selected = index;
    }
    notify(control, Change::Property);
}

// ---- Tab controls ----

int Form::tab_page(const std::string& control) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    return c ? c->tab_page : 0;
}

void Form::set_tab_page(const std::string& control, int page) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        if (c.tab_page == page) return;
        c.tab_page = page;
    }
    notify(control, Change::Property);
}

Argb Form::tab_title_colour(const std::string& control, int page) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(control);
    if (!c) return 0;
    auto it = c->tab_colours.find(page);
    return it == c->tab_colours.end() ? 0 : it->second;
}

void Form::set_tab_title_colour(const std::string& control, int page, Argb colour) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(control);
        // emplace inserts only when the page has no colour yet; a new page always notifies, while
        // an existing page notifies only when its colour differs.
        auto [it, added] = c.tab_colours.emplace(page, colour);
        if (!added) {
            if (it->second == colour) return;
            it->second = colour;
        }
    }
    notify(control, Change::Property);
}

// ---- Super list ----

void Form::set_columns(const std::string& list, const std::vector<ListColumn>& columns) {
    {
        std::lock_guard lock(mutex_);
        // Columns are replaced wholesale; existing rows are not resized here, and row() pads them
        // to the new count when read.
        at(list).columns = columns;
    }
    notify(list, Change::Items);
}

std::vector<ListColumn> Form::columns(const std::string& list) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    return c ? c->columns : std::vector<ListColumn>();
}

int Form::add_row(const std::string& list) {
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        ListRow row;
        // The new row gets one empty cell per current column, e.g. 4 columns give 4 empty cells, 4
        // absent colours and 4 empty tips.
        grow_cells(row, c.columns.size());
        c.rows.push_back(std::move(row));
        index = static_cast<int>(c.rows.size()) - 1;
    }
    // The range names just the new row, e.g. {0, 0} for the first row of an empty list.
    notify(list, Change::Rows, {index, index});
    return index;
}

int Form::row_count(const std::string& list) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    return c ? static_cast<int>(c->rows.size()) : 0;
}

void Form::delete_all_rows(const std::string& list) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        // Skips the notice only when there is nothing to clear, either rows or a remembered
        // visible row.
        if (c.rows.empty() && c.visible_row == -1) return;
        c.rows.clear();
        c.visible_row = -1;
    }
    // An all_removed range carries no first or last row.
    notify(list, Change::Rows, {.all_removed = true});
}

std::string Form::cell(const std::string& list, int row, int column) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    if (!c || !in_range(row, c->rows.size())) return {};
    const ListRow& r = c->rows[static_cast<std::size_t>(row)];
    return in_range(column, r.cells.size()) ? r.cells[static_cast<std::size_t>(column)] : std::string();
}

void Form::set_cell(const std::string& list, int row, int column, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        // Any non-negative column is accepted, even one past the defined columns, and the row
        // grows to reach it; e.g. column 5 in a 3-column row grows every per-cell vector to 6.
        if (!in_range(row, c.rows.size()) || column < 0) return;
        ListRow& r = grow_cells(c.rows[static_cast<std::size_t>(row)], static_cast<std::size_t>(column) + 1);
        if (r.cells[static_cast<std::size_t>(column)] == text) return;
        r.cells[static_cast<std::size_t>(column)] = text;
    }
    notify(list, Change::Cells, {row, row});
}

std::string Form::cell_tip(const std::string& list, int row, int column) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    if (!c || !in_range(row, c->rows.size())) return {};
    const ListRow& r = c->rows[static_cast<std::size_t>(row)];
    return in_range(column, r.tips.size()) ? r.tips[static_cast<std::size_t>(column)] : std::string();
}

void Form::set_cell_tip(const std::string& list, int row, int column, const std::string& tip) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        if (!in_range(row, c.rows.size()) || column < 0) return;
        ListRow& r = grow_cells(c.rows[static_cast<std::size_t>(row)], static_cast<std::size_t>(column) + 1);
        if (r.tips[static_cast<std::size_t>(column)] == tip) return;
        r.tips[static_cast<std::size_t>(column)] = tip;
    }
    notify(list, Change::Cells, {row, row});
}

// Always notifies, even when the colour is unchanged.
void Form::set_row_colour(const std::string& list, int row, Argb colour) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        if (!in_range(row, c.rows.size())) return;
        ListRow& r = c.rows[static_cast<std::size_t>(row)];
        // A row colour paints every cell, as the list's own row colour call does.
        r.colour = colour;
        // Clearing every cell override makes cell_colour return the new row colour for all cells,
        // including cells coloured one by one earlier.
        for (auto& cell_colour : r.colours) cell_colour.reset();
    }
    notify(list, Change::Cells, {row, row});
}

void Form::set_row_progress(const std::string& list, int row, std::optional<double> progress) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        if (!in_range(row, c.rows.size())) return;
        ListRow& r = c.rows[static_cast<std::size_t>(row)];
        if (r.progress == progress) return;
        r.progress = progress;
    }
    notify(list, Change::Cells, {row, row});
}

void Form::set_cell_colour(const std::string& list, int row, int column, Argb colour) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        if (!in_range(row, c.rows.size()) || column < 0) return;
        ListRow& r = grow_cells(c.rows[static_cast<std::size_t>(row)], static_cast<std::size_t>(column) + 1);
        // No equality check, so every call notifies.
        r.colours[static_cast<std::size_t>(column)] = colour;
    }
    notify(list, Change::Cells, {row, row});
}

Argb Form::cell_colour(const std::string& list, int row, int column) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    if (!c || !in_range(row, c->rows.size())) return 0;
    const ListRow& r = c->rows[static_cast<std::size_t>(row)];
    // A cell's own colour wins over the row's; after set_cell_colour(l, 0, 2, a) then
    // set_row_colour(l, 0, b), cell 2 reads b, because the row call cleared a.
    if (in_range(column, r.colours.size()) && r.colours[static_cast<std::size_t>(column)])
        return *r.colours[static_cast<std::size_t>(column)];
    return r.colour;
}

void Form::ensure_visible(const std::string& list, int row) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        // An out-of-range row leaves the remembered row unchanged and sends no notice.
        if (!in_range(row, c.rows.size())) return;
        c.visible_row = row;
    }
    // Notified even when the row is the same: the user may have scrolled away since.
    notify(list, Change::Visibility);
}

int Form::visible_row(const std::string& list) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    return c ? c->visible_row : -1;
}

ListRow Form::row(const std::string& list, int row) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    if (!c || !in_range(row, c->rows.size())) return {};
    // A copy is returned so the caller can read it after the lock is released; padding it to the
    // column count lets a view index every column, even in rows that were added before columns
    // were added.
    ListRow copy = c->rows[static_cast<std::size_t>(row)];
    grow_cells(copy, c->columns.size());
    return copy;
}

// ---- Icon list ----

int Form::add_card(const std::string& list, const Card& card) {
    // Filled in under the lock and returned after notify, so the index is the one this call
    // appended.
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        c.cards.push_back(card);
        index = static_cast<int>(c.cards.size()) - 1;
    }
    notify(list, Change::Cards);
    return index;
}

void Form::set_card_picture(const std::string& list, int index, const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        // An index past the cards is ignored without a notice.
        if (!in_range(index, c.cards.size())) return;
        // Swapped in, not assigned: an assignment keeps the old buffer, and a picture emptied to save memory
        // would hold on to it.
        std::string(bytes).swap(c.cards[static_cast<std::size_t>(index)].picture);
    }
    notify(list, Change::Cards);
}

void Form::set_card_title(const std::string& list, int index, const std::string& title) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        if (!in_range(index, c.cards.size())) return;
        c.cards[static_cast<std::size_t>(index)].title = title;
    }
    notify(list, Change::Cards);
}

Card Form::card(const std::string& list, int index) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    if (!c || !in_range(index, c->cards.size())) return {};
    return c->cards[static_cast<std::size_t>(index)];
}

int Form::card_count(const std::string& list) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    return c ? static_cast<int>(c->cards.size()) : 0;
}

void Form::delete_all_cards(const std::string& list) {
    {
        std::lock_guard lock(mutex_);
        Control& c = at(list);
        // card_set rises only when cards were actually removed, so clearing an empty list twice
        // raises it once at most.
        if (c.cards.empty()) return;
        c.cards.clear();
        ++c.card_set;
    }
    notify(list, Change::Cards);
}

int Form::card_set(const std::string& list) const {
    std::lock_guard lock(mutex_);
    const Control* c = find(list);
    return c ? c->card_set : 0;
}

}  // namespace velmora
