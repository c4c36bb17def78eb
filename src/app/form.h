#pragma once
// The state of every control of the window, by control name. Thread-safe: one mutex inside, never held while
// observers run. The Qt view mirrors this state; background threads read and write it freely.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

using Argb = std::uint32_t;

struct ComboItem {
    std::string title;
    std::int64_t data = 0;
    Argb colour = 0;

    bool operator==(const ComboItem&) const = default;
};

struct ListColumn {
    std::string title;
    int width = 0;
    bool last_flag = false;
};

struct ListRow {
    std::vector<std::string> cells;           // one per column
    std::vector<std::optional<Argb>> colours;  // per cell; absent: the row's colour
    std::vector<std::string> tips;             // per cell; empty: the cell's own text is its tip
    Argb colour = 0;
    std::optional<double> progress;            // how far the row's transfer has come, 0 to 1; absent: no bar
};

struct Card {
    std::string picture;  // encoded image bytes
    std::string title;
    std::string data;     // what the card stands for (a path)
};

// What changed, for observers: the control's name and the kind of change.
enum class Change { Property, Items, Rows, Cells, Cards, Visibility };

// The rows of a list that a Rows or Cells change touched, first to last inclusive, so that a view can repaint
// only those. A Rows change either appends rows (the range is the new rows) or removes every row (all_removed,
// no range). Every other change carries no rows.
struct RowRange {
    int first = -1;
    int last = -1;
    bool all_removed = false;

    bool empty() const { return first < 0 || last < first; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

class Form {
public:
    using Observer = std::function<void(const std::string& control, Change change)>;
    using RowObserver = std::function<void(const std::string& control, Change change, const RowRange& rows)>;

    // ---- Properties ----
    std::string text(const std::string& control) const;
    void set_text(const std::string& control, const std::string& text);
    bool checked(const std::string& control) const;
    void set_checked(const std::string& control, bool checked);
    Argb colour(const std::string& control) const;  // text colour of a label, edit or button
    void set_colour(const std::string& control, Argb colour);
    std::string picture(const std::string& control) const;  // encoded image bytes
    void set_picture(const std::string& control, const std::string& bytes);
    bool visible(const std::string& control) const;          // default true
    void set_visible(const std::string& control, bool visible);

    // ---- Combo boxes ----
    void add_combo_item(const std::string& control, const ComboItem& item);
    void clear_combo_items(const std::string& control);
    int combo_count(const std::string& control) const;
    ComboItem combo_item(const std::string& control, int index) const;  // empty item when out of range
    int selected(const std::string& control) const;                     // -1 when nothing is chosen
    void set_selected(const std::string& control, int index);
    // The combo's edit text is text()/set_text().

    // ---- Tab controls ----
    int tab_page(const std::string& control) const;
    void set_tab_page(const std::string& control, int page);
    Argb tab_title_colour(const std::string& control, int page) const;
    void set_tab_title_colour(const std::string& control, int page, Argb colour);

    // ---- Super list ----
    void set_columns(const std::string& list, const std::vector<ListColumn>& columns);
    std::vector<ListColumn> columns(const std::string& list) const;
    int add_row(const std::string& list);  // index of the new row, consecutive from 0
    int row_count(const std::string& list) const;
    void delete_all_rows(const std::string& list);
    std::string cell(const std::string& list, int row, int column) const;  // empty out of range
    void set_cell(const std::string& list, int row, int column, const std::string& text);
    // What the tip box says over the cell instead of its text (empty: its text).
    std::string cell_tip(const std::string& list, int row, int column) const;
    void set_cell_tip(const std::string& list, int row, int column, const std::string& tip);
    void set_row_colour(const std::string& list, int row, Argb colour);
    void set_row_progress(const std::string& list, int row, std::optional<double> progress);
    void set_cell_colour(const std::string& list, int row, int column, Argb colour);
    Argb cell_colour(const std::string& list, int row, int column) const;
    void ensure_visible(const std::string& list, int row);
    int visible_row(const std::string& list) const;  // last row asked to be scrolled into view, -1 if none
    ListRow row(const std::string& list, int row) const;

    // ---- Icon list (cards) ----
    int add_card(const std::string& list, const Card& card);
    void set_card_picture(const std::string& list, int index, const std::string& bytes);
    void set_card_title(const std::string& list, int index, const std::string& title);
    Card card(const std::string& list, int index) const;
    int card_count(const std::string& list) const;
    void delete_all_cards(const std::string& list);
    // Changes with every delete_all_cards, so a view that missed the empty moment still sees new cards as new.
    int card_set(const std::string& list) const;

    // ---- Observers ----
    // Called after every change, on the writer's thread, without the form's lock held. Returns an id.
    int observe(Observer observer);
    int observe(RowObserver observer);  // also told which rows of a list changed
    void unobserve(int id);

private:
    struct Control;
    Control& at(const std::string& name);              // creates; lock held
    const Control* find(const std::string& name) const;  // lock held
    void notify(const std::string& control, Change change, const RowRange& rows = {});

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Control>> controls_;
    std::mutex observers_mutex_;
    std::map<int, std::shared_ptr<const RowObserver>> observers_;  // shared: a notice copies no function
    int next_observer_ = 1;
};

}  // namespace velmora
