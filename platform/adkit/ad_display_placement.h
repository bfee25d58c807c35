#pragma once
// Where a banner goes for a position code (1-9: rows top/middle/bottom times columns
// left/centre/right; 10: explicit x/y). Pure geometry; the plug-in applies the frames.
#include "ui/geometry.h"

namespace adkit {

// A position code the placement knows (1 to 10).
bool isPlacementCode(int position);

// Overlap on: the banner's frame inside the web view's bounds (`area`); the explicit code puts
// its top-left corner at (x, y).
ui::Rect bannerFrameOverWebView(int position, int x, int y, ui::Size area, ui::Size banner);

// Overlap off: the banner docks at the top (top rows) or the bottom (every other code) of the web
// view's superview (`area`), and the web view takes the rest.
struct BesideWebView {
  ui::Rect banner;
  ui::Rect webView;
};
BesideWebView layoutBesideWebView(int position, ui::Size area, ui::Size banner);

}  // namespace adkit
