// The feed beside the other apps' content in the real framelet-feed under
// Xvfb: a private post's image, the reaction bar on the cards, the chat's
// channels and the wiki's pages, the keyboard, space creation and the
// sponsorship banner (with the node-down notice above it), at 1000x680 and
// 1280x800.
#include <fstream>
#include <iterator>

#include "feed_harness.h"

namespace e2e {
namespace {

constexpr const char* kGrace = "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29";

// A followed space with a post and a reaction, the chat's server with two
// channels, the wiki's namespace with a page (both by a followed author), a
// followed space whose one post the node knows without its text, a
// conversation with that author, and a private space of the node identity.
const std::string kFixture = std::string(R"({
  "identity_name": "Node",
  "spaces": [{"name": "Gardening"}, {"name": "Lounge"}, {"name": "@wiki:Handbook"}, {"name": "Orchard"}],
  "private_spaces": [{"name": "Allotment"}],
  "profiles": [{"user": "node", "display_name": "Ada"}, {"user": ")") + kGrace + R"(", "display_name": "Grace"}],
  "posts": [
    {"ref": "tomatoes", "space": "Gardening", "author": "node", "title": "Tomatoes in pots",
     "body": "Water them every morning.", "created_at": 1700000300},
    {"ref": "beans", "space": "Gardening", "author": "node", "title": "Runner beans",
     "body": "Up the canes by June.", "created_at": 1700000250},
    {"ref": "general", "space": "Lounge", "author": ")" + kGrace + R"(", "title": "general", "created_at": 1700000200},
    {"ref": "random", "space": "Lounge", "author": ")" + kGrace + R"(", "title": "random", "created_at": 1700000150},
    {"ref": "page", "space": "@wiki:Handbook", "author": ")" + kGrace + R"(", "title": "Getting started",
     "body": "Welcome to the **Handbook**.", "created_at": 1700000100},
    {"ref": "pruning", "space": "Orchard", "author": ")" + kGrace + R"(", "title": "Pruning",
     "body": "In late winter.", "held": "body", "created_at": 1700000050}],
  "reactions": [{"content": "tomatoes", "user": ")" + kGrace + R"(", "emoji": 1}],
  "dms": [{"requester": ")" + kGrace + R"(", "recipient": "node", "status": "accepted"}],
  "follows": [{"user": "node", "space": "Gardening"}, {"user": "node", "space": "Orchard"},
              {"user": "node", "target": ")" + kGrace + R"("}]
})";

// What the cards and the header show.
const std::string kCardsView = in_frame(R"(
  const all = (sel, root = d) => [...root.querySelectorAll(sel)].map((e) => e.textContent.trim());
  const rect = (sel) => { const e = d.querySelector(sel); if (!e) return null; const r = e.getBoundingClientRect(); return [r.top, r.bottom]; };
  return {
    path: w.location.pathname,
    heading: (d.querySelector('main h1') || {}).textContent || null,
    cards: [...d.querySelectorAll('.feed-card:not(.feed-skeleton)')].map((c) => ({
      title: (c.querySelector('.feed-card-title') || {}).textContent || null,
      kind: (c.querySelector('.feed-foreign-kind') || {}).textContent || null,
      open: (c.querySelector('.feed-card-foreign button') || {}).textContent || null,
      body: (c.querySelector('.feed-card-body') || {}).textContent || null,
      link: Boolean(c.querySelector('.feed-card-title a')),
      chips: all('.feed-reaction-chips .kv-count', c),
      add: Boolean(c.querySelector('[aria-label="Add reaction"]')),
      selected: c.getAttribute('aria-current') === 'true',
    })),
    text: d.querySelector('main') ? d.querySelector('main').textContent : '',
    focused: d.activeElement ? d.activeElement.id : null,
    options: all('main select option'),
    dialog: (d.querySelector('[role="dialog"] h2') || {}).textContent || null,
    createSpace: all('main button').includes('+ Create Space'),
    menu: all('[role="menu"] [role="menuitem"]'),
    spaceCards: all('.feed-discover-grid a'),
    privateList: Boolean(d.querySelector('.feed-discover-extras')),
    tab: (d.querySelector('[role="tab"][aria-selected="true"]') || {}).textContent || null,
    viewport: [w.innerWidth, w.innerHeight],
    banner: rect('.kv-banner'),
    notice: rect('.kv-node-down'),
    header: rect('.feed-header'),
    nav: all('nav[aria-label="Main navigation"] a'),
    overflow: d.documentElement.scrollWidth > d.documentElement.clientWidth,
  };)");

class FeedApps : public FeedXvfb {
 protected:
  bool wait_cards(const std::function<bool(const Json&)>& ok, Json& last) {
    return wait_frame(kCardsView, ok, last);
  }

  // A key pressed on the page, as the keyboard would send it to the window.
  bool key(const std::string& k) {
    return act("d.activeElement && d.activeElement.blur && d.activeElement.blur();"
               " d.body.dispatchEvent(new w.KeyboardEvent('keydown', {key: " + Json(k).dump() +
               ", bubbles: true})); return true;");
  }

  static std::string titles(const Json& v) {
    std::string out;
    for (const auto& c : v["cards"]) out += (c["title"].is_string() ? c["title"].get<std::string>() : "-") + "|";
    return out;
  }
};

// The home feed at 1000x680: the cards carry the reaction bar; the chat's
// channels and the wiki's page show as what they are and lead to their apps.
// The keyboard walks and opens the cards, "/" finds the search and "r" the reply.
TEST_F(FeedApps, CardsReactOtherAppsItemsLeadThereAndTheKeysWork) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1000, "h": 680})", E2E_FEED, kFixture));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(wait_cards([](const Json& j) {
    // Once the authors' names are in.
    const std::string text = j["text"].is_string() ? j["text"].get<std::string>() : "";
    return titles(j) == "Tomatoes in pots|Runner beans|general|random|Getting started|Pruning|" && !j["cards"][0]["chips"].empty() &&
           text.find("Grace") != std::string::npos && text.find("Ada") != std::string::npos;
  }, v)) << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["cards"][0]["chips"][0], "❤️ 1") << v;
  for (const auto& c : v["cards"]) EXPECT_EQ(c["add"], c["kind"].is_null()) << c;
  EXPECT_EQ(v["cards"][2]["kind"], "Chat channel") << v;
  EXPECT_EQ(v["cards"][2]["open"], "Open in Chat") << v;
  EXPECT_EQ(v["cards"][4]["kind"], "Wiki page") << v;
  EXPECT_EQ(v["cards"][4]["open"], "Open in Wiki") << v;
  // The post whose text the node does not hold yet is a post: its link, its reactions, no chat.
  EXPECT_TRUE(v["cards"][5]["kind"].is_null()) << v;
  EXPECT_EQ(v["cards"][5]["body"], "[Content not available]") << v;
  EXPECT_TRUE(v["cards"][5]["link"]) << v;
  for (int i : {0, 1}) EXPECT_TRUE(v["cards"][i]["body"].is_string()) << v;
  ASSERT_TRUE(act("[...d.querySelectorAll('.feed-card')].pop().scrollIntoView({block: 'center'}); return true;"));
  ASSERT_TRUE(painted(shell_->client()));
  shot("01a-text-not-here-yet-1000", pid);
  ASSERT_TRUE(act("d.querySelector('main').scrollTop = 0; return true;"));
  // Authors go by their names; their keys are not printed under them.
  EXPECT_EQ(v["text"].get<std::string>().find("3b6a27bc"), std::string::npos) << v;
  EXPECT_EQ(v["overflow"], false) << v;
  EXPECT_TRUE(v["cards"][0]["selected"]) << v;
  shot("01-feed-1000", pid);

  // One's own post can be hidden, not blocked or reported.
  ASSERT_TRUE(act("d.querySelector('.feed-card [aria-label=\"More options\"]').click(); return true;"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return !j["menu"].empty(); }, v)) << v;
  EXPECT_EQ(v["menu"], Json({"Hide this post"})) << v;
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(act_when("return !d.querySelector('[role=\"menu\"]');"));

  // The picker opens under its button, clear of the text, every kind in the colour font.
  ASSERT_TRUE(act("d.querySelector('.feed-card [aria-label=\"Add reaction\"]').click(); return true;"));
  ASSERT_TRUE(act_when(R"(
    const p = d.querySelector('.feed-card .feed-reaction-picker'); if (!p) return false;
    const b = d.querySelector('.feed-card [aria-label="Add reaction"]').getBoundingClientRect();
    const fonts = [...p.querySelectorAll('button')].map((e) => w.getComputedStyle(e).fontFamily);
    return p.getBoundingClientRect().top >= b.bottom && fonts.length === 8 && fonts.every((f) => f.includes('Noto Color Emoji'));)"));
  ASSERT_TRUE(painted(shell_->client()));
  shot("01b-picker", pid);
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(act("d.body.dispatchEvent(new w.PointerEvent('pointerdown', {bubbles: true})); return true;"));
  ASSERT_TRUE(act_when("return !d.querySelector('.feed-reaction-picker');"));

  // "Open in Chat" asks the shell for the chat on that channel, through the host's request file.
  const fs::path request = node_->network_dir() / ".nav_request";
  ASSERT_TRUE(act(R"(const b = [...d.querySelectorAll('.feed-card-foreign button')][0]; b.click(); return true;)"));
  ASSERT_TRUE(eventually([&] { return fs::exists(request); }, 30s)) << shell_->stderr_text();
  {
    std::ifstream in(request);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"app\":\"chat\""), std::string::npos) << text;
    EXPECT_NE(text.find("/channels/"), std::string::npos) << text;
  }

  // j twice selects the third card, k goes back one, Enter opens the second.
  ASSERT_TRUE(key("j"));
  ASSERT_TRUE(key("j"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["cards"].size() == 6 && j["cards"][2]["selected"] == true; }, v)) << v;
  ASSERT_TRUE(key("k"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["cards"][1]["selected"] == true; }, v)) << v;
  shot("02-selected", pid);
  ASSERT_TRUE(key("/"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["focused"] == "search-input"; }, v)) << v;
  ASSERT_TRUE(key("Enter"));
  ASSERT_TRUE(wait_cards([](const Json& j) {
    return j["path"].get<std::string>().rfind("/client/post/", 0) == 0 && j["heading"] == "Runner beans";
  }, v)) << v;
  ASSERT_TRUE(key("r"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["focused"] == "quick-reply"; }, v)) << v;
  shot("03-reply-by-key", pid);
}

// At 1280x800: Discover creates spaces and keeps the private-space tools on
// its Spaces tab; Create Post offers the feed's spaces and the private one,
// not the chat's server; "Message Grace" opens the conversation the two have.
// The test build mines the new space's proof at a low difficulty.
TEST_F(FeedApps, DiscoverCreatesSpacesAndComposeLeavesOutTheChat) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1280, "h": 800})", E2E_FEED_TEST, kFixture));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["cards"].size() == 6; }, v)) << v << shell_->stderr_text();
  ASSERT_TRUE(go("/discover"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["createSpace"] == true; }, v)) << v;
  EXPECT_TRUE(v["privateList"]) << v;
  ASSERT_TRUE(press("main", "+ Create Space"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["dialog"] == "Create a Space"; }, v)) << v;
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-create-space-1280", pid);
  ASSERT_TRUE(type_into("[role=dialog] input", "Beekeeping"));
  ASSERT_TRUE(press("[role=dialog]", "Create"));
  // The new space opens; Discover lists it.
  ASSERT_TRUE(wait_cards([](const Json& j) {
    return j["dialog"].is_null() && j["path"].get<std::string>().rfind("/client/space/", 0) == 0;
  }, v)) << v << shell_->stderr_text() << node_->output();
  shot("01b-space-created-1280", pid);
  ASSERT_TRUE(go("/discover"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["spaceCards"].dump().find("Beekeeping") != std::string::npos; }, v)) << v;

  // People alone on the Users tab.
  ASSERT_TRUE(press("main [role=tablist]", "Users"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["tab"] == "Users"; }, v)) << v;
  EXPECT_FALSE(v["privateList"]) << v;
  shot("01c-users-1280", pid);

  ASSERT_TRUE(go("/compose"));
  ASSERT_TRUE(wait_cards([](const Json& j) {
    const std::string all = j["options"].dump();
    return all.find("Gardening") != std::string::npos && all.find("Allotment") != std::string::npos;
  }, v)) << v;
  // The server's probe answers after the list: give it the time a user would take to look.
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["options"].dump().find("Lounge") == std::string::npos; }, v)) << v;
  // A space whose posts wait for their text is a space to post in still.
  EXPECT_NE(v["options"].dump().find("Orchard"), std::string::npos) << v;
  shot("02-compose-spaces-1280", pid);

  // Grace and the node talk already: her profile's Message hands that conversation to the chat.
  ASSERT_TRUE(go(std::string("/profile/") + kGrace));
  ASSERT_TRUE(press("main", "Message Grace"));
  const fs::path request = node_->network_dir() / ".nav_request";
  ASSERT_TRUE(eventually([&] { return fs::exists(request); }, 30s)) << shell_->stderr_text();
  std::ifstream in(request);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"app\":\"chat\""), std::string::npos) << text;
  EXPECT_NE(text.find("/channels/@me/"), std::string::npos) << text;
  Json after;
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["text"].is_string(); }, after)) << after;
  EXPECT_EQ(after["text"].get<std::string>().find("RPC Error"), std::string::npos) << after;
  shot("03-message-grace-1280", pid);
}

// The shipped build mines at the network's difficulty, long enough to watch:
// at 1000x680 and 1280x800 the progress and its Cancel stay in the window,
// and a cancel keeps what was typed.
TEST_F(FeedApps, MiningProgressAndItsCancelStayInView) {
  for (const char* geometry : {R"({"x": 0, "y": 0, "w": 1000, "h": 680})", R"({"x": 0, "y": 0, "w": 1280, "h": 800})"}) {
    shell_.reset();
    node_.reset();
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(store().string() + end);
    ASSERT_NO_FATAL_FAILURE(open(geometry, E2E_FEED, kFixture));
    const int pid = shell_->process().pid();
    const std::string size = std::string(geometry).find("1000") != std::string::npos ? "1000" : "1280";
    Json v;
    ASSERT_TRUE(wait_cards([](const Json& j) { return j["cards"].size() == 6; }, v)) << v << shell_->stderr_text();
    ASSERT_TRUE(go("/compose"));
    ASSERT_TRUE(act_when("const s = d.querySelector('main select'); if (!s || s.disabled) return false;"
                         " const o = [...s.options].find((e) => e.textContent.includes('Gardening')); if (!o) return false;"
                         " Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, o.value);"
                         " s.dispatchEvent(new w.Event('change', {bubbles: true})); return true;"));
    ASSERT_TRUE(type_into("main input[type=text]", "Compost heaps"));
    ASSERT_TRUE(type_into("main textarea", "Turn them every fortnight."));
    ASSERT_TRUE(press("main form", "Create Post"));
    // Once the mining view shows, every figure, the bar and Cancel are inside the window.
    const std::string placed = in_frame(R"(
      const p = d.querySelector('.korvalent-pow-progress');
      if (!p) return w.location.pathname.startsWith('/client/post/') ? 'posted' : null;
      const cancel = [...p.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Cancel Mining');
      const edges = (e) => { const r = e.getBoundingClientRect(); return [e.textContent.trim().slice(0, 24), Math.round(r.top), Math.round(r.bottom)]; };
      const seen = {view: w.innerHeight, parts: [...p.querySelectorAll('.korvalent-pow-figures > div, [role=progressbar]'), cancel].map(edges)};
      // Cancelled where it was seen: the proof would otherwise be found while the test looks.
      cancel.click();
      return seen;)");
    Json seen;
    ASSERT_TRUE(eventually([&] {
      auto r = shell_->client().eval(placed);
      seen = r ? *r : Json();
      return !seen.is_null();
    }, 60s)) << shell_->stderr_text();
    ASSERT_TRUE(seen.is_object()) << "the post went out before the mining view was seen: " << seen;
    for (const auto& part : seen["parts"]) {
      EXPECT_GE(part[1].get<int>(), 0) << seen;
      EXPECT_LE(part[2].get<int>(), seen["view"].get<int>()) << seen;
    }
    ASSERT_TRUE(act_when("return !d.querySelector('.korvalent-pow-progress') &&"
                         " d.querySelector('main input[type=text]').value === 'Compost heaps' &&"
                         " d.querySelector('main textarea').value === 'Turn them every fortnight.' &&"
                         " d.querySelector('main').textContent.includes('Mining cancelled.');"));
    ASSERT_TRUE(painted(shell_->client()));
    shot("mining-cancelled-" + size, pid);
  }
}

// An identity without a sponsor: the banner stands above the header, which
// stays whole, in both window sizes.
TEST_F(FeedApps, TheSponsorBannerStandsAboveTheHeader) {
  for (const char* geometry : {R"({"x": 0, "y": 0, "w": 1000, "h": 680})", R"({"x": 0, "y": 0, "w": 1280, "h": 800})"}) {
    shell_.reset();
    node_.reset();
    // Each node makes an identity of its own: the store starts empty, so the fixture's posts are its only ones.
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(store().string() + end);
    // Another key is the network's genesis: the node's own identity has no sponsor.
    ASSERT_NO_FATAL_FAILURE(open(geometry, E2E_FEED, kFixture, {}, std::string(R"({"genesis": [")") + kGrace + R"("]})"));
    const int pid = shell_->process().pid();
    Json v;
    ASSERT_TRUE(wait_cards([](const Json& j) {
      return j["banner"].is_array() && j["header"].is_array() && j["cards"].size() == 6;
    }, v)) << v << shell_->stderr_text() << node_->output();
    EXPECT_GE(v["header"][0].get<double>(), v["banner"][1].get<double>() - 0.5) << v;
    EXPECT_EQ(v["nav"], Json({"Feed", "Discover", "Sponsorship"})) << v;
    EXPECT_EQ(v["overflow"], false) << v;
    // Scrolled, the header stays where it was: only the page's pane moves.
    ASSERT_TRUE(act("d.querySelector('main').scrollTop = 400; return true;"));
    ASSERT_TRUE(painted(shell_->client()));
    Json after;
    ASSERT_TRUE(wait_cards([](const Json& j) { return j["header"].is_array(); }, after)) << after;
    EXPECT_EQ(after["header"], v["header"]) << after;
    const std::string size = std::string(geometry).find("1000") != std::string::npos ? "1000" : "1280";
    shot("banner-" + size, pid);

    // The node stops: its notice stands above the banner, the header below both.
    node_.reset();
    Json both;
    ASSERT_TRUE(wait_cards([](const Json& j) { return j["notice"].is_array() && j["banner"].is_array(); }, both))
        << both;
    EXPECT_EQ(both["notice"][0].get<double>(), 0) << both;
    EXPECT_GE(both["banner"][0].get<double>(), both["notice"][1].get<double>() - 0.5) << both;
    EXPECT_GE(both["header"][0].get<double>(), both["banner"][1].get<double>() - 0.5) << both;
    ASSERT_TRUE(painted(shell_->client()));
    shot("banner-and-node-down-" + size, pid);
  }
}


// The test build mines at a low difficulty. An image chosen while the post
// went to a public space, the target then switched to a private one: the
// post goes out sealed, its image sealed with the space, and no plain copy of
// the image is stored or served.
TEST_F(FeedApps, APrivatePostsImageIsSealedWhateverTheOrderOfSteps) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1000, "h": 680})", E2E_FEED_TEST, kFixture));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["cards"].size() == 6; }, v))
      << v << shell_->stderr_text() << node_->output();
  ASSERT_TRUE(go("/compose"));
  ASSERT_TRUE(wait_cards([](const Json& j) {
    const std::string all = j["options"].dump();
    return all.find("Gardening") != std::string::npos && all.find("Allotment") != std::string::npos;
  }, v)) << v;
  const auto choose = [&](const std::string& label) {
    return act_when("const s = d.querySelector('main select'); if (!s || s.disabled) return false;"
                    " const o = [...s.options].find((e) => e.textContent.includes(" + Json(label).dump() + "));"
                    " if (!o) return false;"
                    " Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, o.value);"
                    " s.dispatchEvent(new w.Event('change', {bubbles: true})); return true;");
  };
  ASSERT_TRUE(choose("Gardening"));
  // A small picture; its bytes are kept to look for them in the store afterwards.
  ASSERT_TRUE(act(R"(
    const c = d.createElement('canvas'); c.width = 90; c.height = 60;
    const g = c.getContext('2d'); g.fillStyle = '#a35'; g.fillRect(0, 0, 90, 60); g.fillStyle = '#5df'; g.fillRect(20, 10, 40, 30);
    const raw = atob(c.toDataURL('image/png').split(',')[1]);
    const bytes = new Uint8Array(raw.length); for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    w.__plain = {b64: btoa(raw), hex: [...bytes].map((x) => x.toString(16).padStart(2, '0')).join('')};
    const input = d.querySelector('main input[type=file]');
    const list = new w.DataTransfer(); list.items.add(new w.File([bytes], 'seal.png', {type: 'image/png'}));
    input.files = list.files; input.dispatchEvent(new w.Event('change', {bubbles: true})); return true;)"));
  ASSERT_TRUE(act_when("return d.querySelectorAll('.feed-compose-images img').length === 1;"));
  ASSERT_TRUE(choose("Allotment"));
  ASSERT_TRUE(type_into("main input[type=text]", "Seed swap"));
  ASSERT_TRUE(type_into("main textarea", "Bring your spare beans."));
  shot("01-private-compose", pid);
  ASSERT_TRUE(press("main form", "Create Post"));
  ASSERT_TRUE(act_when("return w.location.pathname.startsWith('/client/post/');")) << shell_->stderr_text()
                                                                                    << node_->output();
  shot("02-private-post", pid);

  // Asked as an outsider (no credential) and as the node's owner.
  const std::string rpc = "const rpc = async (method, params, auth) => { const r = await w.fetch(" +
                          Json(node_->endpoint()).dump() +
                          ", {method: 'POST', headers: Object.assign({'Content-Type': 'application/json'},"
                          " auth ? {Authorization: 'Basic ' + btoa('__cookie__:' + " + Json(node_->cookie()).dump() +
                          ")} : {}), body: JSON.stringify({jsonrpc: '2.0', id: 1, method, params})}); return r.json(); };";
  auto checked = shell_->client().eval(in_frame(rpc + R"(
    return (async () => {
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', Uint8Array.from(atob(w.__plain.b64), (ch) => ch.charCodeAt(0))));
      const plainHash = [...digest].map((x) => x.toString(16).padStart(2, '0')).join('');
      const plain = await rpc('get_media', {media_hash: plainHash}, false);
      const id = decodeURIComponent(w.location.pathname.slice('/client/post/'.length));
      const post = await rpc('get_content', {content_id: id}, true);
      const refs = (post.result && post.result.media_refs) || [];
      const sealed = refs.length ? await rpc('get_media', {media_hash: refs[0].media_hash}, false) : null;
      return {
        plainServed: Boolean(plain.result),
        refs: refs.length,
        sealedType: sealed && sealed.result ? sealed.result.media_type : null,
        sealedReadable: Boolean(sealed && sealed.result && sealed.result.data === w.__plain.b64),
        body: post.result ? post.result.body.slice(0, 14) : null,
        hex: w.__plain.hex,
      };
    })();)"));
  ASSERT_TRUE(checked) << checked.error();
  const Json r = *checked;
  EXPECT_EQ(r["plainServed"], false) << r;
  EXPECT_EQ(r["refs"], 1) << r;
  EXPECT_EQ(r["sealedType"], "encrypted:image/png") << r;
  EXPECT_EQ(r["sealedReadable"], false) << r;
  EXPECT_EQ(r["body"], "\n\n[PRIVATE:v1:") << r;

  // Nor is the picture anywhere in the node's store files.
  const std::string hex = r["hex"].get<std::string>();
  std::string plain;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) plain.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  ASSERT_GT(plain.size(), 40u);
  for (const fs::path& file : {store(), fs::path(store().string() + "-wal")}) {
    if (!fs::exists(file)) continue;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(plain), std::string::npos) << file;
  }

  // The post took the compose page's place: "← Back" leads to the feed, not to an empty form.
  ASSERT_TRUE(press("main", "← Back"));
  ASSERT_TRUE(wait_cards([](const Json& j) { return j["path"] == "/client" && j["heading"] == "Your Feed"; }, v)) << v;
}

}  // namespace
}  // namespace e2e
