#pragma once
// The view tree. A superview owns its subviews; the back link is weak.
// Main thread only, like everything of the ui layer that is on screen.
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"

namespace ui {

class Event;
class GestureRecognizer;
class Window;

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry. Setting frame, centre or alpha inside an open animation block records the change
  // (see ui/animation.h); the new value takes effect at once either way.
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point center);
  Rect bounds() const { return {{0, 0}, frame_.size}; }

  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  long tag() const { return tag_; }
  void setTag(long tag);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden) { hidden_ = hidden; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color color) { backgroundColor_ = color; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

  // Marker views that are on their way out answer true (the scene reports it).
  virtual bool isFadingOut() const { return false; }

  // Tree. addSubview puts the view on top (last), taking it from any earlier superview.
  void addSubview(const std::shared_ptr<View>& view);
  void removeFromSuperview();
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  // This view when its tag matches, else the first match among the descendants, depth first.
  std::shared_ptr<View> viewWithTag(long tag);
  // The first direct subview with this tag that `accept` takes (in the order the subviews took the
  // tag), found through an index of the subviews by tag, without a walk over all of them.
  template <class Accept>
  std::shared_ptr<View> subviewWithTag(long tag, Accept accept) const;
  bool isDescendantOf(const View& other) const;
  // The window at the root of this view's tree, if any.
  Window* window();

  // Hit testing in this view's coordinates: nullptr when hidden, not interactive, nearly
  // transparent (alpha < 0.01) or the point is outside; otherwise the deepest subview (topmost
  // first) that answers, else this view.
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
  bool pointInside(Point point) const { return bounds().contains(point); }

  // Converts between this view's coordinates and another view's (nullptr: the window's/screen's).
  Point convertPointToView(Point point, const View* other) const;
  Point convertPointFromView(Point point, const View* other) const;

 private:
  friend void addGestureRecognizer(View& view, std::shared_ptr<GestureRecognizer> recognizer);
  friend std::vector<std::shared_ptr<GestureRecognizer>> recognizersForTouchIn(const View& view);

  // Sum of the frame origins from this view up to the root; with the root's own origin when
  // `includeRoot` (screen points for a window).
  Point offsetToRoot(bool includeRoot) const;
  const View* root() const;

  // Keeps this view in its superview's index under its current tag.
  void joinTagIndex(View& parent);
  void leaveTagIndex(View& parent);

  Rect frame_;
  double alpha_ = 1;
  long tag_ = 0;
  bool hidden_ = false;
  bool userInteractionEnabled_ = true;
  bool autoresizesSubviews_ = false;
  Color backgroundColor_ = Color::clear();
  std::vector<std::shared_ptr<View>> subviews_;
  // The subviews by tag, beside the list above and always in step with it and with their tags.
  // Each subview knows its own place in the index, so it leaves it in constant time.
  std::unordered_map<long, std::list<View*>> subviewsByTag_;
  std::list<View*>::iterator tagIndexSlot_;  // valid while this view has a superview
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

template <class Accept>
std::shared_ptr<View> View::subviewWithTag(long tag, Accept accept) const {
  auto group = subviewsByTag_.find(tag);
  if (group == subviewsByTag_.end()) return nullptr;
  for (View* view : group->second) {
    if (accept(*view)) return view->shared_from_this();
  }
  return nullptr;
}

}  // namespace ui
