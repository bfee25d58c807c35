#pragma once
// Main thread only, like the whole view tree.
#include "ui/view.h"

namespace ui {

// Kinds only: the touch indicator asks whether a touch lies in a table view or a table cell.
class TableView : public View {
 public:
  using View::View;
};
class TableViewCell : public View {
 public:
  using View::View;
};

}  // namespace ui
