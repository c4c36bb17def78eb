#pragma once
// The look of the two colour schemes: light text gets the dark skins, dark text the light ones.
#include <QColor>
#include <QWidget>

#include "app/form.h"

namespace velmora {

QColor argb_colour(Argb argb);

// The background colours of a scheme's skins, under the text colour of that scheme.
struct SkinColours {
    QColor window;  // title bar and tab titles
    QColor page;
    QColor field;   // boxes, lists
    QColor button;  // the buttons, under white text
};
SkinColours skin_colours(Argb text_colour);
// WCAG contrast ratio of two colours, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);
// The text colour, lightened on a dark background or darkened on a light one until it reads at 4.5:1 (WCAG AA):
// the state colours of the list are chosen once for both schemes.
QColor readable_colour(const QColor& text, const QColor& background);
// Skins the window for the scheme whose text colour this is; 0 keeps the dark skins of the first start.
void apply_scheme_style(QWidget* window, Argb text_colour);
// The control's own text colour over the scheme's; 0 leaves the scheme's.
void set_text_colour(QWidget* widget, Argb argb);

}  // namespace velmora
