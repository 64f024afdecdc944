/*
 * Pulls stored window rectangles back into a work area. Sizes are cut to the area, and a left or
 * top edge that lies before the area or within 20 pixels of its far side is moved inside.
 */
#include "app/WindowGeometry.h"

namespace lyrivo {

namespace {

constexpr std::int32_t kUnset = -9998;

std::int32_t Truncate(double v) { return static_cast<std::int32_t>(v); }

}  // namespace

void ClampFormBounds(const TWorkArea& area, std::int32_t& Height, std::int32_t& Left,
                     std::int32_t& Top, std::int32_t& Width) {
  if (Height < kUnset || Left < kUnset || Top < kUnset || Width < kUnset) return;
  if (Height > area.Height) Height = Truncate(area.Height);
  if (Width > area.Width) Width = Truncate(area.Width);
  if (Left < area.Left) Left = Truncate(area.Left);
  // E.g. an area at Left 0 with Width 1920, a stored Left of 1910 and a Width of 800 give Left
  // 1120.
  if (Left > area.Left + area.Width - 20) Left = Truncate(area.Left + area.Width - Width);
  if (Top < area.Top) Top = 0;
  if (Top > area.Height - 20) Top = Truncate(area.Height - Height);
}

void ClampFormPosition(const TWorkArea& area, std::int32_t& Left, std::int32_t& Top) {
  if (Left < kUnset || Top < kUnset) return;
  if (Left < area.Left || Left > area.Left + area.Width - 20) Left = Truncate(area.Left);
  if (Top < area.Top || Top > area.Height - 20) Top = 0;
}

}  // namespace lyrivo
