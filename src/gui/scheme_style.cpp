/*
 * Themes the main window from the user's text colour: light text selects the dark skin and dark
 * text the light one. apply_scheme_style then sets both the palette and a style sheet built from
 * that skin, the fixed button and focus colours, and the text colour. Separate helpers give a
 * single control its own colour, measure the contrast between two colours and nudge a colour until
 * it reads on a background.
 */
#include "gui/scheme_style.h"

#include <QPalette>

#include <cmath>

namespace velmora {

namespace {

// Colour strings and an icon path for one skin, each filling a placeholder of style_sheet: window
// %1, page %2, field %3, border %4, header %5, selection %6, notice %7, arrow %9, disabled %13.
struct Skin {
    const char* window;
    const char* page;
    const char* field;
    const char* border;
    const char* header;
    const char* selection;
    const char* notice;
    const char* arrow;     // the combo box's arrow, drawn in the scheme's text tone
    const char* disabled;  // text of a control that cannot be used now
};

// White button text on this blue reads at 5.2:1.
constexpr const char* kButton = "#2563eb";
constexpr const char* kButtonHover = "#1d4ed8";
// The keyboard's place: a ring no skin uses elsewhere.
constexpr const char* kFocus = "#f5a524";

constexpr Skin dark = {"#1e1f22", "#25272b", "#2f3136", "#454850", "#2b2d31", "#35507a", "rgba(43,45,49,235)",
                      ":/arrow_light.svg", "#9a9a9a"};
constexpr Skin light = {"#eef0f3", "#f7f8fa", "#ffffff", "#c8ccd2", "#e6e8ec", "#cfe0ff", "rgba(255,255,255,240)",
                       ":/arrow_dark.svg", "#5f6368"};

// The first arg call fills %1 to %9, with %8 the text colour; QString::arg replaces the
// lowest-numbered markers left, so the second call fills %10 to %13 with the button, hover, focus
// and disabled colours.
QString style_sheet(const Skin& s, const QString& text) {
    return QString(R"(
QWidget#velmora_root { background: %1; }
QDialog { background: %2; color: %8; }
QLabel, QCheckBox, QGroupBox, QLineEdit, QPlainTextEdit, QComboBox, QToolButton { color: %8; }
QWidget#title_bar { background: %1; }
QTabWidget::pane { border: 1px solid %4; background: %2; top: -1px; }
QTabBar::tab { background: %1; padding: 6px 18px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { background: %2; border-bottom: 2px solid #3a7afe; }
QWidget#page, QLabel#图片框EX1 { background: %2; }
QLineEdit, QPlainTextEdit, QComboBox {
    background: %3; border: 1px solid %4; border-radius: 3px; padding: 3px 5px;
    selection-background-color: %6;
}
QComboBox QAbstractItemView { background: %3; border: 1px solid %4; selection-background-color: %6; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox::down-arrow { image: url(%9); width: 10px; height: 10px; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %4; border-radius: 3px; background: %3; }
QCheckBox::indicator:checked { background: %10; border-color: %10; image: url(:/check.svg); }
QCheckBox::indicator:disabled { background: %2; }
QCheckBox:disabled { color: %13; }
QScrollBar:vertical { background: %2; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: %2; height: 10px; margin: 0; border: none; }
QScrollBar::handle { background: %4; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QPushButton { background: %10; color: white; border: 2px solid transparent; border-radius: 3px; padding: 3px 12px; }
QPushButton:hover { background: %11; }
QPushButton:pressed { background: #1e40af; }
QPushButton:focus { border-color: %12; }
QPushButton[square="true"] { padding: 0px; font-weight: bold; }
QToolButton { background: transparent; border: 1px solid %4; border-radius: 3px; padding: 3px 8px; }
QToolButton:focus, QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QTableView:focus, QListView:focus {
    border: 1px solid %12;
}
QCheckBox:focus { background: %6; border-radius: 3px; }
QTabBar::tab:focus { border-bottom: 2px solid %12; }
QTableView, QListView, QTreeView {
    background: %3; alternate-background-color: %2; border: 1px solid %4; gridline-color: %4;
    selection-background-color: %6; selection-color: %8;
}
QHeaderView::section { background: %5; color: %8; border: none; border-right: 1px solid %4; padding: 4px; }
QLabel[picture="true"] { background: %3; border: 1px solid %4; border-radius: 3px; }
QFrame#notice { background: %7; border: 1px solid %4; border-radius: 6px; }
QMenu { background: %3; color: %8; border: 1px solid %4; }
QMenu::item:selected { background: %6; }
QToolTip { background: %3; color: %8; border: 1px solid %4; }
)")
        .arg(s.window, s.page, s.field, s.border, s.header, s.selection, s.notice, text, s.arrow)
        .arg(kButton, kButtonHover, kFocus, s.disabled);
}

// Zero counts as white; lightness runs from 0 to 255, so pure white (255) is light text and gets
// the dark skin, while pure black (0) is dark text and gets the light skin.
bool light_text(Argb text_colour) {
    const QColor text = text_colour ? QColor::fromRgba(text_colour) : QColor(Qt::white);
    return text.lightness() >= 128;
}

}  // namespace

QColor argb_colour(Argb argb) { return QColor::fromRgba(argb); }

SkinColours skin_colours(Argb text_colour) {
    const Skin& skin = light_text(text_colour) ? dark : light;
    // The button colour is the same for both skins.
    return {QColor(skin.window), QColor(skin.page), QColor(skin.field), QColor(kButton)};
}

double contrast_ratio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& colour) {
        // Each sRGB channel is linearised before weighting, giving a luminance from 0 for black to
        // 1 for white.
        auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white against black, (1 + 0.05) / (0 +
    // 0.05).
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readable_colour(const QColor& text, const QColor& background) {
    constexpr double kAa = 4.5;
    // Mixed step by step towards white on a dark background, black on a light one: the hue stays recognisable
    // and the end of the road (white or black) always reads.
    const QColor target = contrast_ratio(background, Qt::white) > contrast_ratio(background, Qt::black)
                              ? QColor(Qt::white) : QColor(Qt::black);
    QColor colour = text;
    // Each step mixes 5 percent more of the target and stops at the first colour that reaches 4.5.
    // Mid grey #808080 on white heads towards black and passes at step 2, with about 4.3 at step 1
    // and 4.7 at step 2. If no step passes, step 20 leaves the target itself.
    for (int step = 1; step <= 20 && contrast_ratio(colour, background) < kAa; ++step) {
        const double t = step / 20.0;
        colour = QColor::fromRgbF(static_cast<float>(text.redF() + (target.redF() - text.redF()) * t),
                                  static_cast<float>(text.greenF() + (target.greenF() - text.greenF()) * t),
                                  static_cast<float>(text.blueF() + (target.blueF() - text.blueF()) * t));
    }
    // Contrast ignores alpha, so the original transparency is put back at the end.
    colour.setAlpha(text.alpha());
    return colour;
}

void apply_scheme_style(QWidget* window, Argb text_colour) {
    const QColor text = text_colour ? argb_colour(text_colour) : QColor(Qt::white);
    // HexArgb keeps the text colour's alpha in the style sheet, as #AARRGGBB.
    const QString text_name = text.name(QColor::HexArgb);
    const Skin& skin = light_text(text_colour) ? dark : light;
    QPalette palette = window->palette();
    // Every text role gets the user's colour, so widgets drawn from the palette rather than the
    // sheet agree.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Window, QColor(skin.window));
    palette.setColor(QPalette::Base, QColor(skin.field));
    palette.setColor(QPalette::AlternateBase, QColor(skin.page));
    palette.setColor(QPalette::Button, QColor(skin.header));
    palette.setColor(QPalette::ToolTipBase, QColor(skin.field));
    window->setPalette(palette);
    const QString sheet = style_sheet(skin, text_name);
    // Setting a style sheet re-polishes the window and all its children, so an unchanged sheet is
    // not set again.
    if (window->styleSheet() != sheet) window->setStyleSheet(sheet);
}

void set_text_colour(QWidget* widget, Argb argb) {
    // Style sheets outrank palettes, so the control's own colour is a style sheet of its own.
    const QString sheet = argb ? QString("color: %1;").arg(argb_colour(argb).name(QColor::HexArgb)) : QString();
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace velmora
