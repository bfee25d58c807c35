/*
 * Keeps a stack of cairo bitmap contexts: begin pushes one and end pops it, and colours, paths and
 * snapshots all act on the newest. The colour setters record stroke and fill on that context, and
 * BezierPath draws with them, so setStroke or setFill must follow beginImageContext to take
 * effect. Snapshots copy the surface's premultiplied ARGB32 rows into an Image.
 */
#include "ui/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/image.h"
#include "ui/screen.h"

namespace ui {

namespace {

// Contexts larger than this are refused (as decoded pictures are).
constexpr double kMaxContextSide = 32768;

// Owns one surface and its cairo context. Copying is deleted so that each is destroyed once, the
// context before its surface.
struct ImageContext {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double scale = 1;
  Color stroke = Color::black();
  Color fill = Color::black();

  ImageContext() = default;
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;
  ~ImageContext() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

// A function-local static, so the stack exists on first use; the newest context is at the back.
std::vector<std::unique_ptr<ImageContext>>& contexts() {
  static std::vector<std::unique_ptr<ImageContext>> stack;
  return stack;
}

ImageContext* current() {
  return contexts().empty() ? nullptr : contexts().back().get();
}

// Rounds up and caps at kMaxContextSide: 10.2 points at scale 2 gives 21 pixels. NaN, zero or
// negative sizes give 0.
int pixelsFor(double points, double scale) {
  const double pixels = std::ceil(points * scale);
  if (!(pixels > 0)) return 0;
  return static_cast<int>(std::min(pixels, kMaxContextSide));
}

void setSource(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

}  // namespace

void Color::setStroke() const {
  if (auto* context = current()) context->stroke = *this;
}

void Color::setFill() const {
  if (auto* context = current()) context->fill = *this;
}

void beginImageContext(Size size, bool opaque, double scale) {
  // A scale of zero, a negative scale or NaN falls back to the main screen's scale.
  if (!(scale > 0)) scale = Screen::mainScreen()->scale();
  auto context = std::make_unique<ImageContext>();
  context->scale = scale;
  // A side of zero pixels makes imageFromCurrentImageContext answer nullptr later.
  context->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsFor(size.width, scale),
                                                pixelsFor(size.height, scale));
  context->cr = cairo_create(context->surface);
  // Drawing calls then work in points while the surface is in pixels.
  cairo_scale(context->cr, scale, scale);
  if (opaque) {
    // An opaque context has no transparent pixels to start from: it starts black.
    cairo_set_source_rgb(context->cr, 0, 0, 0);
    cairo_paint(context->cr);
  }
  contexts().push_back(std::move(context));
}

std::shared_ptr<Image> imageFromCurrentImageContext() {
  ImageContext* context = current();
  // A surface that cairo could not create answers nullptr, so its data is never read.
  if (!context || cairo_surface_status(context->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Flushing makes pending drawing visible in the surface's memory before it is copied.
  cairo_surface_flush(context->surface);
  const int width = cairo_image_surface_get_width(context->surface);
  const int height = cairo_image_surface_get_height(context->surface);
  const int stride = cairo_image_surface_get_stride(context->surface);
  const unsigned char* data = cairo_image_surface_get_data(context->surface);
  if (!data || width <= 0 || height <= 0) return nullptr;
  // Copies whole rows with their padding, stride times height bytes, so the Image keeps cairo's
  // stride.
  std::vector<uint8_t> pixels(data,
                              data + static_cast<size_t>(stride) * static_cast<size_t>(height));
  return std::make_shared<Image>(width, height, context->scale, std::move(pixels), stride);
}

void endImageContext() {
  // Ending when there is no context does nothing.
  if (!contexts().empty()) contexts().pop_back();
}

BezierPath BezierPath::arc(Point center, double radius, double startAngle, double endAngle,
                           bool clockwise) {
  BezierPath path;
  path.center_ = center;
  path.radius_ = radius;
  path.start_ = startAngle;
  path.end_ = endAngle;
  path.clockwise_ = clockwise;
  return path;
}

namespace {

// Cairo's positive direction is clockwise on a y-down surface, as the flipped coordinates are.
void addArc(cairo_t* cr, Point c, double radius, double start, double end, bool clockwise) {
  cairo_new_path(cr);
  if (clockwise) {
    cairo_arc(cr, c.x, c.y, radius, start, end);
  } else {
    cairo_arc_negative(cr, c.x, c.y, radius, start, end);
  }
}

}  // namespace

void BezierPath::stroke() const {
  ImageContext* context = current();
  if (!context) return;
  // addArc starts a new path, so nothing drawn before is stroked again.
  addArc(context->cr, center_, radius_, start_, end_, clockwise_);
  setSource(context->cr, context->stroke);
  cairo_set_line_width(context->cr, lineWidth_);
  cairo_stroke(context->cr);
}

void BezierPath::fill() const {
  ImageContext* context = current();
  if (!context) return;
  addArc(context->cr, center_, radius_, start_, end_, clockwise_);
  setSource(context->cr, context->fill);
  cairo_fill(context->cr);
}

}  // namespace ui
