/*
 * Carries a window's place and size from one run to the next in a small JSON file. At start-up
 * restore_window_geom reads and vets the file, fits the result to a monitor and applies it, or
 * falls back to a default size. Later, geometry_to_save reads the window and GeomSaver writes on a
 * worker, with numbered requests so that a late one cannot replace a newer. Monitors and window
 * readings are in physical pixels and the stored values in logical ones, so a scale factor is
 * applied at each crossing.
 */
#include "window_geom.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "webframe/files.h"
#include "webframe/json.h"

namespace framelet {

namespace fs = std::filesystem;
using webframe::Json;
using webframe::OrderedJson;

std::optional<WindowGeom> parse_window_geom(std::string_view text) {
  // The last argument turns exceptions off: malformed text yields a discarded value.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  double v[4];
  if (j.is_object()) {
    const char* names[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
      auto it = j.find(names[i]);
      if (it == j.end() || !it->is_number()) return std::nullopt;
      v[i] = it->get<double>();
    }
  } else if (j.is_array() && j.size() == 4) {
    for (int i = 0; i < 4; ++i) {
      if (!j[i].is_number()) return std::nullopt;
      v[i] = j[i].get<double>();
    }
  } else {
    return std::nullopt;
  }
  for (double x : v) {
    if (!std::isfinite(x)) return std::nullopt;
  }
  return WindowGeom{v[0], v[1], v[2], v[3]};
}

std::optional<std::string> serialize_window_geom(const WindowGeom& g) {
  for (double v : {g.x, g.y, g.w, g.h}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  OrderedJson j;
  j["x"] = g.x;
  j["y"] = g.y;
  j["w"] = g.w;
  j["h"] = g.h;
  return j.dump();
}

std::optional<webframe::Monitor> monitor_of(const WindowGeom& g,
                                            const std::vector<webframe::Monitor>& monitors) {
  for (const auto& m : monitors) {
    const double s = m.scale_factor;
    const double px = g.x * s, py = g.y * s;
    const double mx = m.position.x, my = m.position.y;
    const double mw = m.size.width, mh = m.size.height;
    // The corner may lie up to 50 physical pixels left of the monitor or 20 above it, but must
    // stay more than 100 short of the right and bottom edges. For a 1920-wide monitor at 0, x runs
    // from -50 to just under 1820.
    if (px >= mx - 50 && py >= my - 20 && px < mx + mw - 100 && py < my + mh - 100) return m;
  }
  return std::nullopt;
}

bool position_usable(const WindowGeom& g, const std::vector<webframe::Monitor>& monitors) {
  return monitor_of(g, monitors).has_value();
}

WindowGeom fit_on_monitor(const WindowGeom& g, const webframe::Monitor& monitor,
                          std::optional<webframe::LogicalSize> work_area,
                          webframe::LogicalSize frame) {
  const double s = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  const double left = monitor.position.x / s, top = monitor.position.y / s;
  double width = monitor.size.width / s, height = monitor.size.height / s;
  if (work_area && work_area->width > 0 && work_area->height > 0) {
    // The work area comes as a size without an origin, so it can only shrink the space measured
    // from the monitor's top left corner.
    width = std::min(width, work_area->width);
    height = std::min(height, work_area->height);
  }
  WindowGeom out = g;
  // The size is cut first because the position limits below depend on it. The floor of 1 keeps it
  // positive when the frame is larger than the space.
  out.w = std::max(1.0, std::min(g.w, width - frame.width));
  out.h = std::max(1.0, std::min(g.h, height - frame.height));
  // std::clamp needs its upper limit not to be below the lower one; the inner max ensures that and
  // puts an oversized window at the left edge.
  out.x = std::clamp(g.x, left, std::max(left, left + width - out.w - frame.width));
  out.y = std::clamp(g.y, top, std::max(top, top + height - out.h - frame.height));
  return out;
}

webframe::LogicalSize default_size(const std::optional<webframe::Monitor>& monitor) {
  // Written as a negated comparison so that a NaN scale also gets the fixed size.
  if (!monitor || !(monitor->scale_factor > 0)) return {1000, 680};
  const double s = monitor->scale_factor;
  return {std::min(0.8 * monitor->size.width / s, 1000.0),
          std::min(0.8 * monitor->size.height / s, 680.0)};
}

namespace {

std::optional<WindowGeom> restorable(webframe::Window& window, const fs::path& geom_file) {
  auto text = webframe::read_utf8_file(geom_file);
  if (!text) return std::nullopt;
  auto g = parse_window_geom(*text);
  // These minimums are logical, while geometry_to_save tests physical pixels: at scale 2 a 500x400
  // window is saved as 250x200 and then not restored.
  if (!g || g->w < 300 || g->h < 200) return std::nullopt;
  auto monitors = window.available_monitors();
  if (!monitors) return std::nullopt;
  auto monitor = monitor_of(*g, *monitors);
  if (!monitor) return std::nullopt;
  auto area = window.work_area_size();
  // What the frame adds, where the window can tell already.
  webframe::LogicalSize frame{0, 0};
  auto outer = window.outer_size();
  auto inner = window.inner_size();
  auto scale = window.scale_factor();
  // If a reading fails, or the outer size is below the inner one, the frame counts as zero instead
  // of giving a negative difference.
  if (outer && inner && scale && *scale > 0 && outer->width >= inner->width &&
      outer->height >= inner->height) {
    frame = {(outer->width - inner->width) / *scale, (outer->height - inner->height) / *scale};
  }
  return fit_on_monitor(*g, *monitor, area ? *area : std::nullopt, frame);
}

}  // namespace

void restore_window_geom(webframe::Window& window, const fs::path& geom_file) {
  if (auto g = restorable(window, geom_file)) {
    (void)window.set_size({g->w, g->h});
    (void)window.set_position({g->x, g->y});
    return;
  }
  auto found = window.current_monitor();
  const std::optional<webframe::Monitor> monitor = found ? *found : std::nullopt;
  const webframe::LogicalSize size = default_size(monitor);
  (void)window.set_size(size);
  // Centred from the size just asked for: the window's own frame still has
  // the old size until the resize reaches the screen.
  if (monitor && monitor->scale_factor > 0) {
    const double s = monitor->scale_factor;
    (void)window.set_position(
        {monitor->position.x / s + (monitor->size.width / s - size.width) / 2,
         monitor->position.y / s + (monitor->size.height / s - size.height) / 2});
  } else {
    (void)window.center();
  }
}

std::optional<WindowGeom> geometry_to_save(webframe::Window& window) {
  auto pos = window.outer_position();
  auto size = window.inner_size();
  if (!pos || !size) return std::nullopt;
  // A minimised window reports a position far off every screen.
  if (!(pos->x > -20000 && pos->y > -20000 && size->width > 200 && size->height > 150))
    return std::nullopt;
  auto scale = window.scale_factor();
  // With no readable scale the physical values are stored as they are.
  const double s = scale && *scale > 0 ? *scale : 1.0;
  return WindowGeom{pos->x / s, pos->y / s, size->width / s, size->height / s};
}

void save_window_geom(const fs::path& geom_file, const WindowGeom& g) {
  if (geom_file.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(geom_file.parent_path(), ec);
  }
  auto text = serialize_window_geom(g);
  if (!text) return;
  // Rewritten on every qualifying move: no flush to disk.
  (void)webframe::write_file_whole(geom_file, *text, webframe::Durability::kCheap);
}

void GeomSaver::save_numbered(uint64_t sequence, const WindowGeom& g) {
  // The lock covers the comparison, the write and the update together. Released before the write,
  // it would let an older save finish last.
  std::lock_guard lock(write_mutex_);
  // A later request already reached the file: this one is stale.
  if (sequence <= written_) return;
  save_window_geom(file_, g);
  written_ = sequence;
}

void GeomSaver::save_later(webframe::Runtime& runtime, const WindowGeom& g) {
  // The number is taken before posting, so it follows the order of the requests and not the order
  // in which workers run. The captured shared pointer keeps the saver alive until the job ends, so
  // the saver must itself be owned by a shared_ptr.
  const uint64_t sequence = next_sequence();
  runtime.post([self = shared_from_this(), sequence, g] { self->save_numbered(sequence, g); });
}

}  // namespace framelet
