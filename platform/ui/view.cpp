#include "ui/view.h"

#include <algorithm>

#include "ui/animation.h"
#include "ui/window.h"

namespace ui {

namespace {
// Below this a view counts as invisible and takes no touches.
constexpr double kMinimumHitAlpha = 0.01;
}  // namespace

View::View(Rect frame) : frame_(frame) {}

View::~View() = default;

void View::setFrame(Rect frame) {
  frame_ = frame;
  Animations::noteChange(*this);
}

void View::setCenter(Point center) {
  frame_.origin = {center.x - frame_.size.width / 2, center.y - frame_.size.height / 2};
  Animations::noteChange(*this);
}

void View::setAlpha(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  Animations::noteChange(*this);
}

void View::setTag(long tag) {
  if (tag == tag_) return;
  std::shared_ptr<View> parent = superview_.lock();
  if (parent) leaveTagIndex(*parent);
  tag_ = tag;
  if (parent) joinTagIndex(*parent);
}

void View::joinTagIndex(View& parent) {
  auto& group = parent.subviewsByTag_[tag_];
  tagIndexSlot_ = group.insert(group.end(), this);
}

void View::leaveTagIndex(View& parent) {
  auto group = parent.subviewsByTag_.find(tag_);
  if (group == parent.subviewsByTag_.end()) return;
  group->second.erase(tagIndexSlot_);
  if (group->second.empty()) parent.subviewsByTag_.erase(group);
}

void View::addSubview(const std::shared_ptr<View>& view) {
  // Adding an ancestor (or the view itself) would make the tree a cycle that never frees.
  if (!view || isDescendantOf(*view)) return;
  std::shared_ptr<View> keep = view;  // the old superview may hold the last reference
  keep->removeFromSuperview();
  subviews_.push_back(keep);
  keep->superview_ = weak_from_this();
  keep->joinTagIndex(*this);
}

void View::removeFromSuperview() {
  std::shared_ptr<View> parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  leaveTagIndex(*parent);
  auto& siblings = parent->subviews_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::shared_ptr<View>& v) { return v.get() == this; });
  // Erasing may destroy this view: touch no member afterwards.
  if (it != siblings.end()) siblings.erase(it);
}

std::shared_ptr<View> View::viewWithTag(long tag) {
  if (tag_ == tag) return shared_from_this();
  for (const auto& child : subviews_) {
    if (auto found = child->viewWithTag(tag)) return found;
  }
  return nullptr;
}

bool View::isDescendantOf(const View& other) const {
  for (const View* v = this; v;) {
    if (v == &other) return true;
    auto parent = v->superview_.lock();
    v = parent.get();  // the parent stays alive: it is in the tree above `this`
  }
  return false;
}

const View* View::root() const {
  const View* v = this;
  while (auto parent = v->superview_.lock()) v = parent.get();
  return v;
}

Window* View::window() {
  return dynamic_cast<Window*>(const_cast<View*>(root()));
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < kMinimumHitAlpha || !pointInside(point)) {
    return nullptr;
  }
  // Topmost first; copy so that a hit test that changes the tree cannot upset the walk.
  std::vector<std::shared_ptr<View>> children = subviews_;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const Rect f = (*it)->frame();
    if (auto hit = (*it)->hitTest({point.x - f.origin.x, point.y - f.origin.y}, event)) return hit;
  }
  return shared_from_this();
}

Point View::offsetToRoot(bool includeRoot) const {
  Point offset;
  for (const View* v = this;;) {
    auto parent = v->superview_.lock();
    if (!parent && !includeRoot) break;
    offset.x += v->frame_.origin.x;
    offset.y += v->frame_.origin.y;
    if (!parent) break;
    v = parent.get();
  }
  return offset;
}

// Two views of one tree meet in the root's coordinates; views of different trees (windows)
// meet in screen points, where each root's frame lies.
Point View::convertPointToView(Point point, const View* other) const {
  if (!other) {
    const Point o = offsetToRoot(false);
    return {point.x + o.x, point.y + o.y};
  }
  const bool sameTree = root() == other->root();
  const Point from = offsetToRoot(!sameTree);
  const Point to = other->offsetToRoot(!sameTree);
  return {point.x + from.x - to.x, point.y + from.y - to.y};
}

Point View::convertPointFromView(Point point, const View* other) const {
  if (!other) {
    const Point o = offsetToRoot(false);
    return {point.x - o.x, point.y - o.y};
  }
  return other->convertPointToView(point, this);
}

}  // namespace ui
