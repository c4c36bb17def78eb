#pragma once
// The two colour schemes: scheme 1 ("黑色") writes white text on dark skins, scheme 2 ("白色") black text on light
// ones. The view derives its skins from the window frame's colour; every named control carries its text colour.
#include <atomic>
#include <string>

#include "app/form.h"

namespace velmora {

// The greys of a page title not shown and of the 关于 page's text, quieter than the scheme's text colour yet
// readable on its skins (at least 4.5:1): lighter on the dark skins, darker on the light ones.
Argb inactive_tab_colour(Argb text_colour);
Argb about_text_colour(Argb text_colour);

// The text colour of scheme 1 or 2; 0 for any other number.
Argb scheme_colour(int scheme);

// Sets the scheme's text colour and the frame's colour for scheme 1 or 2 (any other number keeps them), then writes the
// current text colour into every edit box, check box, combo box (and its items), label and tab title.
void apply_scheme_colours(Form& form, std::atomic<Argb>& text_colour, int scheme);

// After a page switch: the page left grey, the page shown in the scheme's text colour.
void colour_tab_titles(Form& form, Argb text_colour, const std::string& tabs, int previous, int current);

}  // namespace velmora
