/*
 * Draws into ui image contexts and reads the pixels back to check scale handling, context nesting,
 * arc direction and the colours of a circle that is stroked and then filled. Each test begins a
 * context, draws with the current stroke and fill colours, takes the image and ends the context.
 * beginImageContext and endImageContext must pair, and imageFromCurrentImageContext reads
 * whichever context is on top.
 */
#include "ui/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/image.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace {

using ui::Rgba;

class GraphicsTest : public ui_test::UiTest {};

// The touch marker's drawing: a 2-point black outline stroked, then a blue fill over it.
std::shared_ptr<ui::Image> drawMarker(double scale) {
  // At scale 2 the 50-point square becomes 100 x 100 pixels, and the radius of 22 points becomes
  // 44 pixels.
  ui::beginImageContext({50, 50}, false, scale);
  auto path = ui::BezierPath::arc({25, 25}, 22, 0, 2 * std::numbers::pi, true);
  path.setLineWidth(2);
  ui::Color::black().setStroke();
  ui::Color{4 / 255.0, 179 / 255.0, 1.0, 1.0}.setFill();
  // The 2-point stroke straddles the path, from 21 to 23 points from the centre; the fill drawn
  // next covers its inner half, which leaves 44 to 46 pixels as the visible ring.
  path.stroke();
  path.fill();
  auto image = ui::imageFromCurrentImageContext();
  ui::endImageContext();
  return image;
}

TEST_F(GraphicsTest, FilledCircleAtScaleTwo) {
  auto image = drawMarker(2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelWidth(), 100);
  EXPECT_EQ(image->pixelHeight(), 100);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (ui::Size{50, 50}));

  const Rgba fill{4, 179, 255, 255}, ring{0, 0, 0, 255}, clear{0, 0, 0, 0};
  struct Case {
    int x, y;
    Rgba expected;
  };
  // Distances in pixels from the centre (50, 50): fill up to 44, the visible ring 44..46, clear
  // beyond. The pixels chosen lie inside those bands, away from the smoothed edges.
  const std::vector<Case> cases = {
      {50, 50, fill}, {90, 50, fill},  {50, 9, fill}, {94, 50, ring},  {5, 50, ring},
      {50, 94, ring}, {97, 50, clear}, {0, 0, clear}, {99, 99, clear}, {50, 1, clear},
  };
  for (const auto& c : cases) {
    const Rgba got = image->pixelAt(c.x, c.y);
    for (auto [channel, want] : {std::pair{got.r, c.expected.r},
                                 {got.g, c.expected.g},
                                 {got.b, c.expected.b},
                                 {got.a, c.expected.a}}) {
      // A tolerance of 2 per channel allows for rounding in the blending.
      EXPECT_NEAR(channel, want, 2) << c.x << "," << c.y << ": " << got;
    }
  }
}

TEST_F(GraphicsTest, ScaleZeroUsesTheMainScreenAndSizesRoundUp) {
  ui::beginImageContext({10.2, 4}, false, 0);
  auto image = ui::imageFromCurrentImageContext();
  ui::endImageContext();
  ASSERT_NE(image, nullptr);
  // Scale 0 takes the main screen's scale, which is 3 here.
  EXPECT_EQ(image->scale(), ui::Screen::mainScreen()->scale());
  EXPECT_EQ(image->pixelWidth(), 31);  // ceil(10.2 * 3)
  // 4 points times 3 is exactly 12, so no rounding up happens in this direction.
  EXPECT_EQ(image->pixelHeight(), 12);
  // A context that is not opaque starts fully clear, while the opaque one below starts as opaque
  // black.
  EXPECT_EQ(image->pixelAt(0, 0), (Rgba{0, 0, 0, 0}));

  ui::beginImageContext({1, 1}, true, 1);
  EXPECT_EQ(ui::imageFromCurrentImageContext()->pixelAt(0, 0), (Rgba{0, 0, 0, 255}));
  ui::endImageContext();
}

TEST_F(GraphicsTest, ContextsNestAndNothingDrawsWithoutOne) {
  EXPECT_EQ(ui::imageFromCurrentImageContext(), nullptr);
  // Drawing, setting a colour and ending a context while none is open must do nothing rather than
  // fail.
  ui::BezierPath::arc({1, 1}, 1, 0, 1, true).fill();  // no context: nothing happens
  ui::Color::white().setFill();
  ui::endImageContext();

  ui::beginImageContext({2, 2}, false, 1);
  ui::beginImageContext({4, 4}, false, 1);
  // The context begun last is the current one; ending it makes the 2 x 2 context current again.
  EXPECT_EQ(ui::imageFromCurrentImageContext()->pixelWidth(), 4);
  ui::endImageContext();
  EXPECT_EQ(ui::imageFromCurrentImageContext()->pixelWidth(), 2);
  ui::endImageContext();
  EXPECT_EQ(ui::imageFromCurrentImageContext(), nullptr);

  ui::beginImageContext({0, 5}, false, 1);
  EXPECT_EQ(ui::imageFromCurrentImageContext(), nullptr);  // an empty context yields no image
  ui::endImageContext();
}

TEST_F(GraphicsTest, CounterClockwiseArcTakesTheOtherWayRound) {
  // Half circles from angle 0 to pi: clockwise (y down) covers the lower half.
  for (bool clockwise : {true, false}) {
    ui::beginImageContext({20, 20}, false, 1);
    ui::Color::black().setFill();
    // With y pointing down, going clockwise from angle 0 to pi passes through (10, 18) below the
    // centre, and the fill closes the half circle along its diameter; counter-clockwise passes
    // through (10, 2) above it.
    ui::BezierPath::arc({10, 10}, 8, 0, std::numbers::pi, clockwise).fill();
    auto image = ui::imageFromCurrentImageContext();
    ui::endImageContext();
    // (10, 15) and (10, 4) each lie well inside one half, away from the diameter and the rim, so
    // exact alpha values are expected.
    const uint8_t lower = image->pixelAt(10, 15).a, upper = image->pixelAt(10, 4).a;
    EXPECT_EQ(lower, clockwise ? 255 : 0);
    EXPECT_EQ(upper, clockwise ? 0 : 255);
  }
}

}  // namespace
