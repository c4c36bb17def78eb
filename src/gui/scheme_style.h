#pragma once
// The look of the two colour schemes: light text gets the dark skins, dark text the light ones.
#include <QColor>
#include <QWidget>

#include "app/form.h"

namespace velmora {

QColor argb_colour(Argb argb);
// Skins the window for the scheme whose text colour this is; 0 keeps the dark skins of the first start.
void apply_scheme_style(QWidget* window, Argb text_colour);
// The control's own text colour over the scheme's; 0 leaves the scheme's.
void set_text_colour(QWidget* widget, Argb argb);

}  // namespace velmora
