#pragma once

// GTK's default theme (Adwaita) draws the marks of checked and mixed check
// boxes and radio buttons from SVG files: the first one shown loads the SVG
// image loader, librsvg with libxml2 and ICU behind it, about 9 MB resident,
// for three small marks. GTK ships each mark also as a PNG rendering of the
// same drawing, its own fallback when no SVG loader is at hand, and on a
// screen of scale 1 the two look the same. This points the default theme at
// the PNG there; screens of a higher scale still get the SVG, and other
// themes keep their own marks (followed when the theme or the screens change
// while the program runs). Call once, after the toolkit is up and before any window
// shows.
void PreferThemeMarkBitmaps();
