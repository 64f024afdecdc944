// Fitting stored window rectangles into the screen's work area, so that a
// window saved on a larger or since-removed screen opens where it can be seen.
#pragma once

#include <cstdint>

namespace lyrivo {

// The usable rectangle of the screen (without panels and docks).
struct TWorkArea {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
};

// Moves and shrinks a stored rectangle into the work area. A value below
// -9998 marks a rectangle never stored and leaves all four as they are.
void ClampFormBounds(const TWorkArea& area, std::int32_t& Height, std::int32_t& Left,
                     std::int32_t& Top, std::int32_t& Width);

// The same for a stored position without size.
void ClampFormPosition(const TWorkArea& area, std::int32_t& Left, std::int32_t& Top);

}  // namespace lyrivo
