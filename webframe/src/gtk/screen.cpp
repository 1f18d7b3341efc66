/*
 * Lists the monitors, copies an area of one into a tightly packed RGBA image, and saves such an
 * image as a PNG. Capture clips the request to the display in physical pixels, asks GDK for it in
 * logical ones, and takes the image's size from what GDK returns.
 */
#include "webframe/screen.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gobject_ptr.h"
#include "web_window.h"

namespace webframe {

Result<std::vector<Monitor>> list_displays() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return make_error("no display is open");
  std::vector<Monitor> out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    // The monitor belongs to the display, so it is read here and not unreferenced.
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(gtk::monitor_info(m));
  }
  return out;
}

// x and y count from the display's own corner and may be negative; the part outside the display is
// cut off.
Result<RgbaImage> capture_display_area(const Monitor& display, int32_t x, int32_t y, uint32_t width,
                                       uint32_t height) {
  // Clip, in physical pixels of the virtual screen.
  const int64_t left = std::max<int64_t>(int64_t{display.position.x} + x, display.position.x);
  const int64_t top = std::max<int64_t>(int64_t{display.position.y} + y, display.position.y);
  // Sums are made in 64 bits, so a large width cannot overflow. For a display at 1920 with x -10
  // and width 100, left is 1920 and right is 2010, which leaves 90 pixels.
  const int64_t right = std::min<int64_t>(int64_t{display.position.x} + x + width,
                                          int64_t{display.position.x} + display.size.width);
  const int64_t bottom = std::min<int64_t>(int64_t{display.position.y} + y + height,
                                           int64_t{display.position.y} + display.size.height);
  // Also catches a requested width or height of zero.
  if (right <= left || bottom <= top) return make_error("the area lies outside the display");

  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return make_error("no display is open");
  // The root window works in logical pixels and answers in physical ones.
  const int scale = std::max(1, gdk_window_get_scale_factor(root));
  const int lx = static_cast<int>(left / scale), ly = static_cast<int>(top / scale);
  // The size is rounded up: 101 physical pixels at scale 2 ask for 51 logical ones, so the image
  // can be slightly larger than the area.
  const int lw = static_cast<int>((right - left + scale - 1) / scale);
  const int lh = static_cast<int>((bottom - top + scale - 1) / scale);
  auto shot = gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(root, lx, ly, lw, lh));
  if (!shot) return make_error("the display could not be read");
  // Copying shot takes a second reference, so both handles can release theirs. Otherwise an opaque
  // alpha channel is added in a new pixbuf.
  auto rgba =
      gdk_pixbuf_get_has_alpha(shot.get())
          ? shot
          : gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(shot.get(), FALSE, 0, 0, 0));
  // The copy below counts on four bytes per pixel.
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 ||
      gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return make_error("the display answered in an unexpected pixel format");
  }
  RgbaImage image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  image.pixels.resize(size_t{image.width} * image.height * 4);
  // Copied row by row because a pixbuf's rows may carry padding up to the stride, while the image
  // has none.
  for (uint32_t row = 0; row < image.height; ++row) {
    std::memcpy(image.pixels.data() + size_t{row} * image.width * 4,
                pixels + size_t(row) * size_t(stride), size_t{image.width} * 4);
  }
  return image;
}

Result<void> write_png(const std::filesystem::path& file, const RgbaImage& image) {
  // The pixbuf is told only the dimensions, so a shorter buffer would be read past its end.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t{image.width} * image.height * 4) {
    return make_error("the image is empty or its pixel data does not match its size");
  }
  // g_bytes_new makes its own copy, so the pixbuf does not depend on the image's memory.
  gtk::GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  auto pixbuf = gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &raw_error, nullptr)) {
    // Takes ownership of the GError, which is freed when this block is left.
    gtk::GErrorPtr error(raw_error);
    return make_error(error ? error->message : "the PNG could not be written");
  }
  return ok();
}

}  // namespace webframe
