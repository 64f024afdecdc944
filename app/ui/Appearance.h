// The look of the program: the named styles of the Styles menu (all drawn by
// Fusion, light or dark), and the scale of the main window's content.
#pragma once

#include <QPalette>

#include <cstdint>

class QWidget;

namespace lyrivo {

struct TStyleItem {
  const char* Name;  // menu item
  const char* Text;
  bool Dark;         // in the "Dunkel" submenu
  std::int32_t StyleIndex;
  bool Hidden;
};

// The 26 items in menu order, the light ones first.
const TStyleItem* StyleItemsBegin();
const TStyleItem* StyleItemsEnd();
// The item of a stored index; the "Dark" item for an index of no item.
const TStyleItem& StyleItemFor(std::int32_t styleIndex);

// The one dark palette of every "Dunkel" item.
QPalette DarkPalette();
// Fusion with the standard palette, or with the dark one.
void ApplyStyle(const TStyleItem& item);

// 0.5, 1, 1.5, 2 for the scale indexes 0 to 3; 0 for any other.
double ScaleFactor(std::int32_t scaleIndex);

// Sizes the content of `base` for `factor`, always from its 100 % sizes:
// fixed heights and widths, size limits and the font. The 100 % values are
// taken from each widget the first time it is scaled, so widgets added later
// (the transport's buttons) are scaled by the next call.
void ScaleContent(QWidget& base, double factor);

// Keeps a widget's inactive highlight equal to its active one through palette
// changes, so the karaoke highlight stays visible while it has no focus.
void KeepHighlightWhenInactive(QWidget& widget);

}  // namespace lyrivo
