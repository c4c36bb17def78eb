/*
 * Builds one Qt widget for each entry of the controls table and ties it to the form in both
 * directions. Each make_ helper connects a signal the user triggers so it writes into the form or
 * calls the actions. It also registers a binder callback that copies the control's text, colour,
 * items, page or picture from the form into the widget whenever that control changes. Signal
 * blockers, or signals that fire only for the user, keep these copies from being reported back as
 * user input. make_control_widgets walks the table in order, dispatches by kind, and names each
 * widget after its control. It applies the tip and the initial hidden state and collects widgets,
 * captions and timers by name for the window to place later.
 */
#include "gui/control_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app/actions.h"
#include "app/controls.h"
#include "gui/card_view.h"
#include "gui/download_list_view.h"
#include "gui/picture_box.h"
#include "gui/scheme_style.h"
#include "library/layout.h"

namespace velmora {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// ChangeSet is a bitmask, and has tests a single change's bit.
bool has(ChangeSet changes, Change change) { return changes & change_bit(change); }

// Visibility follows the form for the controls that appear on a page.
void follow_visibility(QWidget* widget, const ControlEntry& entry, Form& form, ChangeSet changes) {
    // A control that is not shown is hidden once at creation and stays hidden, since only shown
    // controls follow the form's visibility.
    if (entry.shown && has(changes, Change::Visibility)) widget->setVisible(form.visible(entry.name));
}

QWidget* make_edit(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    // The name is copied so the lambdas do not keep a reference into the table entry.
    const std::string name = entry.name;
    if (entry.multiline) {
        auto* edit = new QPlainTextEdit(owner);
        // textChanged also fires for setPlainText, which is why the form callback below blocks the
        // edit's signals while it writes.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, &form, name] {
            form.set_text(name, edit->toPlainText().toStdString());
        });
        binder.bind(name, [edit, &form, entry](ChangeSet changes) {
            const QString text = qtext(form.text(entry.name));
            // The text is compared first, so an echo of the user's own typing does not reset the
            // text and the cursor.
            if (edit->toPlainText() != text) {
                QSignalBlocker quiet(edit);
                edit->setPlainText(text);
            }
            set_text_colour(edit, form.colour(entry.name));
            follow_visibility(edit, entry, form, changes);
        });
        return edit;
    }
    auto* edit = new QLineEdit(owner);
    if (entry.masked) edit->setEchoMode(QLineEdit::Password);
    // With an empty text the box shows what download_root gives for an empty string as a
    // placeholder.
    if (entry.download_folder) edit->setPlaceholderText(qtext(download_root("")));
    // textEdited fires only for user edits, not for setText, so copying the form's text in does
    // not write it back.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&form, name](const QString& text) { form.set_text(name, text.toStdString()); });
    binder.bind(name, [edit, &form, entry](ChangeSet changes) {
        const QString text = qtext(form.text(entry.name));
        if (edit->text() != text) {
            edit->setText(text);
            // The cursor goes to the start so a long text shows its beginning.
            edit->setCursorPosition(0);
            // A text wider than the box reads whole in the tip.
            if (!entry.masked) edit->setToolTip(text);
        }
        set_text_colour(edit, form.colour(entry.name));
        follow_visibility(edit, entry, form, changes);
    });
    return edit;
}

QWidget* make_label(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* label = new ClickableLabel(owner);
    // Captions longer than 60 bytes wrap; shorter ones stay on one line.
    label->setWordWrap(entry.caption.size() > 60);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // A label click reaches the actions by name, the same way a button click does.
    QObject::connect(label, &ClickableLabel::clicked, label, [&actions = binder.actions(), name = entry.name] { actions.click(name); });
    binder.bind(entry.name, [label, &form, entry](ChangeSet changes) {
        label->setText(qtext(form.text(entry.name)));
        set_text_colour(label, form.colour(entry.name));
        follow_visibility(label, entry, form, changes);
    });
    return label;
}

QWidget* make_button(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    QAbstractButton* button = nullptr;
    // A SuperButton becomes a flat tool button that raises on hover; every other button is a push
    // button. Both report clicks by name.
    if (entry.kind == ControlKind::SuperButton) {
        auto* tool = new QToolButton(owner);
        tool->setAutoRaise(true);
        button = tool;
    } else {
        button = new QPushButton(owner);
    }
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QAbstractButton::clicked, button, [&actions = binder.actions(), name = entry.name] { actions.click(name); });
    // Buttons take only their text and visibility from the form, not a colour.
    binder.bind(entry.name, [button, &form, entry](ChangeSet changes) {
        button->setText(qtext(form.text(entry.name)));
        follow_visibility(button, entry, form, changes);
    });
    return button;
}

QWidget* make_check(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* box = new QCheckBox(owner);
    // The checked state is stored before the click is reported, so the click handler reads the new
    // value.
    QObject::connect(box, &QCheckBox::clicked, box, [&form, &actions = binder.actions(), name = entry.name](bool checked) {
        form.set_checked(name, checked);
        actions.click(name);
    });
    binder.bind(entry.name, [box, &form, entry](ChangeSet changes) {
        box->setText(qtext(form.text(entry.name)));
        QSignalBlocker quiet(box);
        // The property is read on every update, so a box marked unavailable shows unticked from
        // the next change of its control onward.
        box->setChecked(form.checked(entry.name) && !box->property(kUnavailable).toBool());
        set_text_colour(box, form.colour(entry.name));
        follow_visibility(box, entry, form, changes);
    });
    return box;
}

QWidget* make_combo(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* combo = new QComboBox(owner);
    // activated is the user's choice only; programmatic changes come from the form.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, &form, &actions = binder.actions(), name = entry.name](int index) {
        // The old selection is read before it is overwritten, so the event carries both the new
        // index and the old one.
        const int previous = form.selected(name);
        form.set_selected(name, index);
        // The form also keeps the chosen item's title as the combo's text.
        form.set_text(name, combo->itemText(index).toStdString());
        actions.ui_event(name, UiEvent::Selected, index, previous);
    });
    binder.bind(entry.name, [combo, &form, entry](ChangeSet changes) {
        QSignalBlocker quiet(combo);
        // The items are rebuilt only when the Items change is set. Each item's data is kept as a
        // qlonglong, and a foreground colour is set only when the item's colour is non-zero.
        if (has(changes, Change::Items)) {
            combo->clear();
            const int count = form.combo_count(entry.name);
            for (int i = 0; i < count; ++i) {
                const ComboItem item = form.combo_item(entry.name, i);
                combo->addItem(qtext(item.title), QVariant::fromValue<qlonglong>(item.data));
                if (item.colour) combo->setItemData(i, argb_colour(item.colour), Qt::ForegroundRole);
            }
        }
        const int chosen = form.selected(entry.name);
        // A selection past the items, e.g. 5 with 3 items, shows no choice at all.
        combo->setCurrentIndex(chosen < combo->count() ? chosen : -1);
        set_text_colour(combo, form.colour(entry.name));
        follow_visibility(combo, entry, form, changes);
    });
    return combo;
}

QWidget* make_tabs(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* tabs = new QTabWidget(owner);
    // Each title gets an empty page named "page" that carries its title as a property, so the
    // window can fill the page later.
    for (const auto& title : entry.items) {
        auto* page = new QWidget;
        page->setObjectName("page");
        page->setProperty("page_title", qtext(title));
        tabs->addTab(page, qtext(title));
    }
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&form, &actions = binder.actions(), name = entry.name](int page) {
        const int previous = form.tab_page(name);
        // Switching to the page the form already holds sends nothing, which avoids a second event
        // for the same page.
        if (previous == page) return;
        form.set_tab_page(name, page);
        actions.ui_event(name, UiEvent::PageSwitch, page, previous);
    });
    tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tabs->tabBar(), &QWidget::customContextMenuRequested, tabs,
                     [&actions = binder.actions(), name = entry.name](const QPoint&) {
                         actions.ui_event(name, UiEvent::ContextMenu);
                     });
    binder.bind(entry.name, [tabs, &form, &actions = binder.actions(), entry](ChangeSet changes) {
        const int page = form.tab_page(entry.name);
        const int shown = tabs->currentIndex();
        // A page outside the tabs' range is ignored and the shown tab stays.
        if (page != shown && page >= 0 && page < tabs->count()) {
            {
                QSignalBlocker quiet(tabs);
                // Blocking keeps currentChanged from writing back and sending a second event; the
                // blocker's scope ends before the event below is sent.
                tabs->setCurrentIndex(page);
            }
            // A switch made by the program is a page switch all the same (the titles recolour).
            actions.ui_event(entry.name, UiEvent::PageSwitch, page, shown);
        }
        for (int page = 0; page < tabs->count(); ++page) {
            const Argb colour = form.tab_title_colour(entry.name, page);
            // A zero colour gives an invalid QColor, which returns that tab to the tab bar's
            // default text colour.
            tabs->tabBar()->setTabTextColor(page, colour ? argb_colour(colour) : QColor());
        }
        follow_visibility(tabs, entry, form, changes);
    });
    return tabs;
}

QWidget* make_picture(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* picture = new PictureBox(owner);
    binder.bind(entry.name, [picture, &form, entry](ChangeSet changes) {
        // The picture box receives the control's bytes on every change of the control.
        picture->set_bytes(form.picture(entry.name));
        follow_visibility(picture, entry, form, changes);
    });
    return picture;
}

QWidget* make_group(FormBinder& binder, const ControlEntry& entry, QWidget* owner) {
    Form& form = binder.form();
    auto* box = new QGroupBox(owner);
    // Group boxes follow only their title; they never follow the form's visibility.
    binder.bind(entry.name, [box, &form, entry](ChangeSet) { box->setTitle(qtext(form.text(entry.name))); });
    return box;
}

QLabel* make_caption(const ControlEntry& entry, QWidget* owner) {
    auto* label = new QLabel(qtext(entry.caption), owner);
    // The caption's object name is "caption:" plus the control's name, which keeps it apart from
    // the control's own widget.
    label->setObjectName(qtext("caption:" + entry.name));
    return label;
}

}  // namespace

// An unknown name gives nullptr rather than inserting an entry.
QWidget* ControlWidgets::operator[](const std::string& name) const {
    auto it = widgets.find(name);
    return it == widgets.end() ? nullptr : it->second;
}

QLabel* ControlWidgets::caption(const std::string& name) const {
    auto it = captions.find(name);
    return it == captions.end() ? nullptr : it->second;
}

ControlWidgets make_control_widgets(FormBinder& binder, QWidget* owner) {
    ControlWidgets made;
    for (const auto& entry : controls()) {
        QWidget* widget = nullptr;
        switch (entry.kind) {
            case ControlKind::Window:
                // The window frame gets no widget here.
                continue;
            case ControlKind::Timer: {
                auto* timer = new QTimer(owner);
                timer->setObjectName(qtext(entry.name));
                // Each timer starts at once with the table's interval and sends Tick under its
                // control's name on every timeout. Timers are kept apart because they are not
                // widgets.
                timer->setInterval(entry.interval);
                QObject::connect(timer, &QTimer::timeout, timer, [&actions = binder.actions(), name = entry.name] {
                    actions.ui_event(name, UiEvent::Tick);
                });
                timer->start();
                made.timers[entry.name] = timer;
                continue;
            }
            case ControlKind::Tab: widget = make_tabs(binder, entry, owner); break;
            case ControlKind::GroupBox: widget = make_group(binder, entry, owner); break;
            case ControlKind::Label: widget = make_label(binder, entry, owner); break;
            case ControlKind::Edit: widget = make_edit(binder, entry, owner); break;
            case ControlKind::Button:
            case ControlKind::SuperButton: widget = make_button(binder, entry, owner); break;
            case ControlKind::CheckBox: widget = make_check(binder, entry, owner); break;
            case ControlKind::Combo: widget = make_combo(binder, entry, owner); break;
            case ControlKind::Picture: widget = make_picture(binder, entry, owner); break;
            case ControlKind::List: widget = new DownloadListView(binder, entry.name, owner); break;
            case ControlKind::IconList: widget = new CardView(binder, entry.name, owner); break;
        }
        widget->setObjectName(qtext(entry.name));
        if (!entry.tip.empty()) {
            widget->setToolTip(qtext(entry.tip));
            // Tool tips close after three seconds.
            widget->setToolTipDuration(3000);
        }
        if (!entry.shown) widget->hide();
        made.widgets[entry.name] = widget;
        // Only edits and combo boxes with a non-empty caption get a separate caption label; a
        // label uses its caption length only to decide on word wrap.
        if (!entry.caption.empty() && (entry.kind == ControlKind::Edit || entry.kind == ControlKind::Combo))
            made.captions[entry.name] = make_caption(entry, owner);
    }
    return made;
}

}  // namespace velmora
