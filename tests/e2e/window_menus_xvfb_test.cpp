// What a right click and a drop-down list open in the suite's windows, as a
// user meets them: no browsing menu ("Open Image in New Window", "Back",
// "Reload") on the host's tiles or an app's lists and links, the text
// fields' Cut, Copy and Paste kept, and the native pop-ups as dark as the
// pages they open on. Screenshots go to forum-shots/menus-<test>/.
#include <algorithm>
#include <optional>
#include <sstream>

#include "forum_harness.h"
#include "host_session.h"
// Last: Xlib's macros (None, Bool, Status) would rename GoogleTest's own names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::output_of;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

constexpr const char* kPassword = "menus of a desktop app";

struct Popup {
  std::string type;  // its _NET_WM_WINDOW_TYPE ("_NET_WM_WINDOW_TYPE_POPUP_MENU", say)
  int x = 0, y = 0, width = 0, height = 0;
};

// The pop-ups mapped on this test's screen: GTK opens menus and drop-down
// lists as override-redirect windows of their own. Tooltips do not count.
std::vector<Popup> popups() {
  std::vector<Popup> found;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    ADD_FAILURE() << "no X display";
    return found;
  }
  const Atom type_atom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, children[i], &a)) continue;
    // GTK keeps a small window of its own mapped off the screen.
    if (a.map_state != IsViewable || !a.override_redirect || a.x + a.width <= 0 ||
        a.y + a.height <= 0) {
      continue;
    }
    Popup p{"", a.x, a.y, a.width, a.height};
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], type_atom, 0, 1, False, XA_ATOM, &actual, &format,
                           &items, &rest, &data) == Success &&
        data != nullptr && items == 1) {
      if (char* name = XGetAtomName(display, *reinterpret_cast<Atom*>(data))) {
        p.type = name;
        XFree(name);
      }
    }
    if (data) XFree(data);
    if (p.type.find("TOOLTIP") == std::string::npos) found.push_back(p);
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return found;
}

std::string describe(const std::vector<Popup>& list) {
  std::ostringstream out;
  for (const Popup& p : list) {
    out << p.type << " " << p.width << "x" << p.height << "+" << p.x << "+" << p.y << "; ";
  }
  return out.str();
}

class WindowMenusXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("menus-");
  }

  // The middle of what `find` yields (an expression over the document `d`),
  // in the window's own pixels; it also counts the right clicks the page
  // sees from now on. `frame`: the element is in the shell's client frame.
  std::optional<std::pair<int, int>> locate(AutomationClient& c, const std::string& find, bool frame) {
    const std::string script = std::string("const f = document.getElementById('client');") +
                               "const d = " + (frame ? "f && f.contentDocument" : "document") +
                               "; if (!d) return null; const el = " + find +
                               "; if (!el) return null; el.scrollIntoView({block: 'center'});"
                               "const r = el.getBoundingClientRect();"
                               "const o = " + (frame ? "f.getBoundingClientRect()" : "{left: 0, top: 0}") +
                               "; const w = d.defaultView; if (w.__rightClicks === undefined) {"
                               "w.__rightClicks = 0; d.addEventListener('contextmenu', () => { w.__rightClicks += 1; }, true); }"
                               "return [Math.round(o.left + r.left + r.width / 2), Math.round(o.top + r.top + r.height / 2)];";
    Json at;
    const bool found = eventually(
        [&] {
          auto r = c.eval(script);
          at = r ? *r : Json();
          return at.is_array();
        },
        60s);
    if (!found) return std::nullopt;
    return std::make_pair(at[0].get<int>(), at[1].get<int>());
  }

  int right_clicks(AutomationClient& c, bool frame) {
    auto r = c.eval(std::string("const f = document.getElementById('client'); const d = ") +
                    (frame ? "f && f.contentDocument" : "document") +
                    "; return d ? (d.defaultView.__rightClicks || 0) : 0;");
    return r && r->is_number() ? r->get<int>() : 0;
  }

  // Clicks `button` of the mouse on what `find` yields in the window of `pid`.
  ::testing::AssertionResult click_on(AutomationClient& c, pid_t pid, const std::string& find,
                                      bool frame, int button) {
    auto at = locate(c, find, frame);
    if (!at) return ::testing::AssertionFailure() << "nothing found for " << find;
    const auto ids = windows_of(pid);
    if (ids.empty()) return ::testing::AssertionFailure() << "no window";
    auto r = output_of("xdotool", {"mousemove", "--window", ids.front(), std::to_string(at->first),
                                   std::to_string(at->second), "click", std::to_string(button)});
    if (!r) return ::testing::AssertionFailure() << r.error();
    return ::testing::AssertionSuccess();
  }

  // Right-clicks what `find` yields and waits until the page has seen the
  // click and drawn twice since: a menu the engine opens for it is on the
  // screen by then.
  ::testing::AssertionResult right_click(AutomationClient& c, pid_t pid, const std::string& find,
                                         bool frame) {
    (void)locate(c, find, frame);
    const int before = right_clicks(c, frame);
    if (auto r = click_on(c, pid, find, frame, 3); !r) return r;
    if (!eventually([&] { return right_clicks(c, frame) > before; }, 30s)) {
      return ::testing::AssertionFailure() << "the page saw no right click on " << find;
    }
    painted(c);
    return ::testing::AssertionSuccess();
  }

  // The largest pop-up once one is open (GTK may map a small window beside a menu).
  std::optional<Popup> wait_popup() {
    std::vector<Popup> open;
    eventually(
        [&] {
          open = popups();
          return !open.empty();
        },
        30s);
    if (open.empty()) return std::nullopt;
    return *std::max_element(open.begin(), open.end(), [](const Popup& a, const Popup& b) {
      return a.width * a.height < b.width * b.height;
    });
  }

  // A screenshot of the whole screen (the pop-up lies over the window) and
  // the mean brightness (0 to 1) of the pop-up's own rectangle.
  double capture_popup(const Popup& p, const std::string& stage) {
    const fs::path screen = shots_ / (stage + ".png");
    auto whole = output_of("import", {"-window", "root", screen.string()});
    EXPECT_TRUE(whole) << whole.error();
    const fs::path crop = shots_ / (stage + "-popup.png");
    const std::string geometry = std::to_string(p.width) + "x" + std::to_string(p.height) + "+" +
                                 std::to_string(p.x) + "+" + std::to_string(p.y);
    auto cut = output_of("convert", {screen.string(), "-crop", geometry, "+repage", crop.string()});
    EXPECT_TRUE(cut) << cut.error();
    auto mean = output_of("convert", {crop.string(), "-colorspace", "Gray", "-format",
                                      "%[fx:mean]", "info:"});
    EXPECT_TRUE(mean) << mean.error();
    return mean ? std::stod(*mean) : 1.0;
  }

  void close_popup() {
    ASSERT_TRUE(output_of("xdotool", {"key", "Escape"}));
    ASSERT_TRUE(eventually([] { return popups().empty(); }, 30s)) << describe(popups());
  }
};

// The host's forms and grid, then the forum it opens: the drop-down list
// and the text fields' menu open dark, a tile, a list and a link open none.
TEST_F(WindowMenusXvfb, RightClicksOpenOnlyTheTextFieldsMenuAndPopUpsAreDark) {
  HostSession ada(root_ / "ada");
  ASSERT_TRUE(ada.create_identity(kPassword));
  (void)ada.seed(R"({"spaces": [{"name": "General"}, {"name": "Lounge"}],
    "posts": [{"ref": "hello", "space": "Lounge", "author": "node", "title": "Hello", "body": "Hi"}]})");
  ASSERT_NO_FATAL_FAILURE(ada.start(installed_host(root_.path())));
  AutomationClient& host = ada.host().client();
  ASSERT_TRUE(ada.page().wait_text("Welcome back")) << ada.page().text();
  ASSERT_TRUE(popups().empty()) << describe(popups());

  // The network drop-down of the unlock form, open.
  ASSERT_TRUE(click_on(host, ada.pid(), "d.getElementById('networkSelect')", false, 1));
  auto open = wait_popup();
  ASSERT_TRUE(open) << "the drop-down did not open";
  EXPECT_LT(capture_popup(*open, "01-network-drop-down"), 0.35) << "the drop-down list opened light";
  ASSERT_NO_FATAL_FAILURE(close_popup());

  // The password field keeps its editing menu, dark too.
  ASSERT_TRUE(ada.page().fill("Enter your password", kPassword));
  ASSERT_TRUE(right_click(host, ada.pid(), "d.querySelector('input[type=password]')", false));
  open = wait_popup();
  ASSERT_TRUE(open) << "the password field lost its menu";
  EXPECT_LT(capture_popup(*open, "02-password-field-menu"), 0.35) << "the menu opened light";
  ASSERT_NO_FATAL_FAILURE(close_popup());

  ASSERT_TRUE(ada.page().click("Unlock & Connect"));
  ASSERT_TRUE(ada.page().wait_main_view(5)) << ada.page().text();
  // A tile (its icon is an image): nothing opens.
  ASSERT_TRUE(right_click(host, ada.pid(), "d.querySelector('.app-tile img') || d.querySelector('.app-tile')", false));
  EXPECT_TRUE(popups().empty()) << "a tile opened " << describe(popups());
  ASSERT_NO_FATAL_FAILURE(close_popup());

  StartedApp forum;
  ASSERT_NO_FATAL_FAILURE(ada.from_tile("forum", "Forum", forum));
  AutomationClient& app = *forum.client;
  // An entry of the space list, in the shell's client frame: nothing opens.
  const std::string entry =
      "[...d.querySelectorAll('main a, main li, main button')].find((e) => e.textContent.trim().startsWith('Lounge'))";
  ASSERT_TRUE(right_click(app, forum.pid, entry, true));
  EXPECT_TRUE(popups().empty()) << "the space list opened " << describe(popups());
  ASSERT_NO_FATAL_FAILURE(close_popup());
  // The search field: Cut, Copy and Paste.
  ASSERT_TRUE(right_click(app, forum.pid, "d.querySelector('input[placeholder^=\"Search\"]')", true));
  open = wait_popup();
  ASSERT_TRUE(open) << "the search field lost its menu";
  EXPECT_LT(capture_popup(*open, "03-search-field-menu"), 0.35) << "the menu opened light";
  ASSERT_NO_FATAL_FAILURE(close_popup());
  ada.quit({&forum});
}

}  // namespace
}  // namespace e2e
