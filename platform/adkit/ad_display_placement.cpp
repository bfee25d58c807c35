/*
 * Turns a position code into banner frames. Codes 1 to 9 split into a row, (code - 1) / 3, and a
 * column, (code - 1) % 3, and alongAxis sets the banner at the start, middle or end of each axis.
 * Over the web view, the explicit code puts the banner at the given corner; docked beside the web
 * view, it counts as bottom centre.
 */
#include "adkit/ad_display_placement.h"

#include <algorithm>

#include "adkit/ad_display_plugin.h"

namespace adkit {

namespace {

enum class Row { Top, Middle, Bottom };
enum class Column { Left, Centre, Right };

Row rowOf(int position) {
  if (position == kPositionXY) return Row::Bottom;
  return static_cast<Row>((position - 1) / 3);
}

Column columnOf(int position) {
  if (position == kPositionXY) return Column::Centre;
  return static_cast<Column>((position - 1) % 3);
}

// Place 0 is the start, 1 the middle and 2 the end: a 320-wide banner in a 375-wide area goes at
// 0, 27.5 or 55.
double alongAxis(int place, double area, double length) {
  switch (place) {
    case 0:
      return 0;
    case 1:
      return (area - length) / 2;
    default:
      return area - length;
  }
}

}  // namespace

bool isPlacementCode(int position) {
  return position >= kPositionTopLeft && position <= kPositionXY;
}

ui::Rect bannerFrameOverWebView(int position, int x, int y, ui::Size area, ui::Size banner) {
  if (position == kPositionXY) return {{double(x), double(y)}, banner};
  return {{alongAxis(static_cast<int>(columnOf(position)), area.width, banner.width),
           alongAxis(static_cast<int>(rowOf(position)), area.height, banner.height)},
          banner};
}

BesideWebView layoutBesideWebView(int position, ui::Size area, ui::Size banner) {
  // Beside the web view there is no middle: only the top rows go above it.
  const bool top = rowOf(position) == Row::Top;
  // Clamped at 0, so a banner taller than the area leaves the web view no height instead of a
  // negative one.
  const double webHeight = std::max(0.0, area.height - banner.height);
  const double x = alongAxis(static_cast<int>(columnOf(position)), area.width, banner.width);
  BesideWebView layout;
  layout.banner = {{x, top ? 0 : area.height - banner.height}, banner};
  layout.webView = ui::makeRect(0, top ? banner.height : 0, area.width, webHeight);
  return layout;
}

}  // namespace adkit
