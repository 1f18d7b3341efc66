/*
 * Captures part of the first display and checks how the area is clipped, then writes a 2 x 2 image
 * as PNG and reads it back with GdkPixbuf to compare bytes. GTK is started once for the suite, and
 * its result is kept in a static flag that SetUp checks before the test body.
 */
#include "webframe/screen.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace webframe {
namespace {

// These need the X display the test runner provides; without one they fail.
class Screen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The 0 keeps a GDK_BACKEND that is already set. It must come before GTK starts, which is when
    // the backend is picked.
    setenv("GDK_BACKEND", "x11", 0);
    display_ok_ = gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display (DISPLAY="
                             << (getenv("DISPLAY") ? getenv("DISPLAY") : "") << ")";
  }
  static inline bool display_ok_ = false;
};

TEST_F(Screen, CapturesAClippedAreaAndWritesItAsRgbaPng) {
  auto displays = list_displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_FALSE(displays->empty());
  const Monitor& m = displays->front();
  ASSERT_GT(m.size.width, 100u);
  ASSERT_GT(m.size.height, 100u);

  // Reaches past the right and bottom edges: only the part on the display.
  const int32_t x = static_cast<int32_t>(m.size.width) - 40,
                y = static_cast<int32_t>(m.size.height) - 30;
  auto image = capture_display_area(m, x, y, 100, 100);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 40u);
  EXPECT_EQ(image->height, 30u);
  EXPECT_EQ(image->pixels.size(), 40u * 30u * 4u);

  // Both areas touch the display without overlapping it: one starts at the right edge, the other
  // ends at -50 + 50 = 0.
  EXPECT_FALSE(capture_display_area(m, static_cast<int32_t>(m.size.width), 0, 10, 10));
  EXPECT_FALSE(capture_display_area(m, -50, -50, 50, 50));

  RgbaImage pattern{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 1, 2, 3, 0}};
  const auto file = std::filesystem::temp_directory_path() /
                    ("webframe-screen-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(write_png(file, pattern));
  GError* error = nullptr;
  GdkPixbuf* back = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(back, nullptr) << (error ? error->message : "");
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(back));
  ASSERT_EQ(gdk_pixbuf_get_width(back), 2);
  const guchar* px = gdk_pixbuf_read_pixels(back);
  const int stride = gdk_pixbuf_get_rowstride(back);
  // Eight bytes are the first row, two pixels of four. Rows may be padded, so the second is
  // reached through the stride.
  EXPECT_EQ(std::vector<guchar>(px, px + 8),
            std::vector<guchar>(pattern.pixels.begin(), pattern.pixels.begin() + 8));
  EXPECT_EQ(px[stride + 7], 0);  // alpha of the last pixel kept
  g_object_unref(back);
  std::filesystem::remove(file);

  EXPECT_FALSE(write_png(file, RgbaImage{}));
}

}  // namespace
}  // namespace webframe
