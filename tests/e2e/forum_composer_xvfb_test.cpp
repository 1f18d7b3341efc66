// Writing content in the real framelet-forum under Xvfb beside the stand-in:
// a thread with an image mined at the testnet difficulty in the installed
// build's workers, and in the test build an encrypted thread whose image
// was compressed before encryption was switched on, then read back as a
// reader would: locked in its space and on its page, refused with a wrong
// passphrase, opened with the right one, and titled in its space after;
// and a thread posted after the node crashed and came back with a new
// cookie under the running window. Screenshots go to forum-shots/<test>/.
#include <signal.h>

#include <thread>

#include "forum_composer_page.h"
#include "forum_harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using webframe::Json;

TEST_F(ForumComposerXvfb, InstalledBuildMinesAThreadWithAnImageAtTheTestnetDifficulty) {
  launch(E2E_FORUM);
  if (HasFatalFailure()) return;
  auto& shell = *shell_;
  auto& c = shell.client();
  const int pid = pid_;
  const std::string space_id = space_id_;
  shot("01-new-thread", pid);

  ASSERT_EQ(eval(c, R"(
    setField(d.getElementById('new-thread-title'), 'Photos from the meetup');
    setField(d.querySelector('textarea'), 'A picture from last night, mined in the workers.');
    choose(await picture(160, false));
    return true;)"),
            Json(true));
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('.forum-composer-image img').length === 1;"))
      << shell.stderr_text();
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('.forum-composer-image img').naturalWidth;"));
  eval(c, "return reveal('.forum-composer-images');");
  shot("02-image-attached", pid);

  // The pool is often done within a second or two, sooner than a capture:
  // the workers' "mine" requests are held back until the mining display is
  // captured, then sent on as they were.
  ASSERT_EQ(eval(c, R"(
    const post = w.Worker.prototype.postMessage;
    w.__held = [];
    w.__release = () => { w.Worker.prototype.postMessage = post; for (const [worker, m] of w.__held) post.call(worker, m); };
    w.Worker.prototype.postMessage = function (m, ...rest) {
      if (m && m.type === 'mine') { w.__held.push([this, m]); return; }
      return post.call(this, m, ...rest);
    };
    button('Create Thread').click();
    return true;)"),
            Json(true));
  ASSERT_TRUE(
      until(c, "return !!d.querySelector('.korvalent-pow-progress') && w.__held.length > 0;"))
      << shell.stderr_text();
  ASSERT_TRUE(until(
      c, "return d.getElementById('new-thread-title').disabled && !button('Create Thread');"));
  eval(c, "return reveal('.korvalent-pow-progress');");
  shot("03-mining", pid);
  ASSERT_EQ(eval(c, "w.__release(); return true;"), Json(true));

  // Post difficulty 10 over 8 MiB Argon2id: about a thousand evaluations.
  const std::string content_id = wait_created(c, space_id, 300s);
  ASSERT_FALSE(content_id.empty()) << shell.stderr_text();
  shot("04-created", pid);

  const Json stored = eval(c, "const id = " + Json(content_id).dump() + R"(;
    const post = await call('get_content', {content_id: id});
    return {title: post.title, body: post.body, refs: post.media_refs, pow: post.pow_difficulty ?? null};)");
  EXPECT_EQ(stored["title"], "Photos from the meetup") << stored;
  EXPECT_EQ(stored["body"],
            "Photos from the meetup\n\nA picture from last night, mined in the workers.")
      << stored;
  ASSERT_EQ(stored["refs"].size(), 1u) << stored;
  EXPECT_EQ(stored["refs"][0]["media_type"], "image/png") << stored;

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

TEST_F(ForumComposerXvfb, TestBuildPostsAnEncryptedThreadThatOpensWithItsPassphrase) {
  launch(E2E_FORUM_TEST);
  if (HasFatalFailure()) return;
  auto& shell = *shell_;
  auto& c = shell.client();
  const int pid = pid_;
  const std::string space_id = space_id_;

  // An image over the cap, compressed while the post is still plain.
  ASSERT_EQ(eval(c, R"(
    setField(d.getElementById('new-thread-title'), 'Members only');
    setField(d.querySelector('textarea'), 'The plan for Saturday:\nmeet at ten, for those with the passphrase.');
    choose(await picture(1400, true));
    return true;)"),
            Json(true));
  ASSERT_TRUE(
      until(c,
            "const t = d.querySelector('[role=dialog]')?.textContent ?? ''; "
            "return t.includes('Image too large') && /This image is \\d+\\.\\d\\dMB/.test(t);"))
      << shell.stderr_text();
  shot("01-compression-prompt", pid);
  ASSERT_EQ(eval(c, "button('Compress & Upload').click(); return true;"), Json(true));
  ASSERT_TRUE(until(c,
                    "return !d.querySelector('[role=dialog]') && "
                    "d.querySelectorAll('.forum-composer-image img').length === 1;",
                    120s))
      << eval(c, "return d.querySelector('.forum-composer')?.innerText ?? null;")
      << shell.stderr_text();
  eval(c, "return reveal('.forum-composer-images');");
  shot("02-compressed-image", pid);

  // Encryption switched on afterwards, with a generated passphrase shown: the
  // compressed image goes up again sealed with it at submission.
  ASSERT_EQ(eval(c, "d.querySelector('input[role=switch]').click(); return true;"), Json(true));
  ASSERT_TRUE(until(c, "return !!button('Generate');"));
  ASSERT_EQ(eval(c, "button('Generate').click(); return true;"), Json(true));
  ASSERT_TRUE(until(c,
                    "const p = d.querySelector('input[placeholder=\"Enter passphrase...\"]'); "
                    "return p.type === 'text' && p.value.length === 16;"));
  eval(c, "return reveal('.forum-composer-passphrase');");
  const Json typed =
      eval(c, "return d.querySelector('input[placeholder=\"Enter passphrase...\"]').value;");
  ASSERT_TRUE(typed.is_string()) << typed;
  const std::string passphrase = typed.get<std::string>();
  shot("03-encrypted-with-passphrase", pid);

  ASSERT_EQ(eval(c, "button('Create Thread').click(); return true;"), Json(true));
  const std::string content_id = wait_created(c, space_id, 120s);
  ASSERT_FALSE(content_id.empty()) << shell.stderr_text();
  shot("04-thread-route", pid);

  // Its author is not asked for the passphrase just typed: the thread opens.
  ASSERT_TRUE(until(c, "return !!d.querySelector('.thread-body .korvalent-unlocked');", 120s))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  // From here on the page is one that does not know the passphrase.
  ASSERT_EQ(eval(c, R"(
    await w[Symbol.for('korvalent.passphraseStore')].clearAll(); return true;)"),
            Json(true));

  // The node holds only the marker title, the envelope and a sealed image.
  const Json stored = eval(c, "const id = " + Json(content_id).dump() + R"(;
    const post = await call('get_content', {content_id: id});
    return {title: post.title, prefix: post.body.slice(0, 32), types: post.media_refs.map((r) => r.media_type)};)");
  ASSERT_TRUE(stored.is_object()) << stored;
  EXPECT_EQ(stored["title"], "[Encrypted Post]") << stored;
  EXPECT_EQ(stored["prefix"], "[Encrypted Post]\n\n[ENCRYPTED:v1:") << stored;
  EXPECT_EQ(stored["types"], Json::parse(R"(["encrypted:image/jpeg"])")) << stored;

  // Before the passphrase is known, the thread's row in its space (reached
  // from the space list) carries the encrypted badge and no title at all.
  ASSERT_EQ(
      eval(c, "d.querySelector('.thread-breadcrumbs a[href$=\"/spaces\"]').click(); return true;"),
      Json(true));
  const std::string card =
      "d.querySelector('main a.spaces-card[href$=\"' + " + Json(space_id).dump() + " + '\"]')";
  ASSERT_TRUE(until(c, "return " + card + "?.textContent.includes('General') ?? false;"))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  ASSERT_EQ(eval(c, card + ".click(); return true;"), Json(true));
  const std::string row =
      "d.querySelector('.forum-thread-title[href$=\"' + " + Json(content_id).dump() + " + '\"]')";
  ASSERT_TRUE(until(c, "const a = " + row + R"(;
    return !!a && !!a.querySelector('.korvalent-encrypted-badge') && !a.querySelector('.korvalent-decrypted-badge') &&
      !a.querySelector('.forum-thread-title-text') && a.textContent.trim() === 'Encrypted' &&
      !!a.querySelector('.korvalent-encrypted-badge svg');)"))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  shot("05-space-view-locked", pid);

  // The row opens the thread locked: the badge, the unlock form, the image
  // held back and the reply box waiting for the unlock.
  ASSERT_EQ(eval(c, row + ".click(); return true;"), Json(true));
  ASSERT_TRUE(until(c, R"(
    const form = d.querySelector('.thread-body form.korvalent-locked');
    return !!d.querySelector('.thread-title .korvalent-encrypted-badge') && !!form &&
      form.querySelector('input[type=password]')?.placeholder === 'Enter passphrase...' &&
      !!d.querySelector('.thread-body .kv-gallery-placeholder') && !d.querySelector('.thread-body img') &&
      d.querySelector('.thread-reply-box')?.textContent.trim() === 'Unlock the encrypted content to reply to this thread.' &&
      !d.getElementById('quick-reply');)"))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  shot("06-thread-locked", pid);

  // A wrong passphrase is refused and leaves everything locked.
  const auto unlock_with = [&](const std::string& pass) {
    return eval(c,
                "const form = d.querySelector('.thread-body form.korvalent-locked'); "
                "setField(form.querySelector('input[type=password]'), " +
                    Json(pass).dump() + R"();
      return new Promise((resolve) => w.requestAnimationFrame(() => {
        form.querySelector('button[type=submit]').click(); resolve(true); }));)");
  };
  ASSERT_EQ(unlock_with(passphrase + "x"), Json(true));
  ASSERT_TRUE(until(c, R"(
    return d.querySelector('.thread-body .korvalent-error[role=alert]')?.textContent === 'Incorrect passphrase' &&
      !!d.querySelector('.thread-body form.korvalent-locked') && !d.querySelector('.thread-body img') &&
      d.querySelector('.thread-reply-box')?.textContent.trim() === 'Unlock the encrypted content to reply to this thread.';)",
                    120s))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  shot("07-thread-wrong-passphrase", pid);

  // The right one opens the title, the body (its lines kept) and the image
  // (a JPEG within the cap once the runtime has opened it), and the reply
  // box; the image opens with the passphrase typed even when nothing is
  // remembered.
  ASSERT_EQ(eval(c, R"(
    for (const name of ['Remember for this post', 'Set as default passphrase']) {
      const box = [...d.querySelectorAll('.thread-body label')].find((l) => l.textContent.trim() === name).querySelector('input');
      if (box.checked) box.click();
    }
    return true;)"),
            Json(true));
  const std::string opened = R"(
    const open = d.querySelector('.thread-body .korvalent-unlocked');
    const img = d.querySelector('.thread-body .kv-gallery img');
    return !!open && open.querySelector('h2')?.textContent === 'Members only' &&
      open.querySelector('p')?.innerText === 'The plan for Saturday:\nmeet at ten, for those with the passphrase.' &&
      !!open.querySelector('.korvalent-decrypted-badge svg') && !d.querySelector('.thread-title .korvalent-encrypted-badge') &&
      d.querySelector('.thread-title')?.textContent.trim() === 'Members only' &&
      d.querySelector('.thread-breadcrumbs [aria-current]')?.textContent === 'Members only' &&
      !!img && img.complete && img.naturalWidth > 0 && !!d.getElementById('quick-reply');)";
  ASSERT_EQ(unlock_with(passphrase), Json(true));
  ASSERT_TRUE(until(c, opened, 120s))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;") << shell.stderr_text();
  const Json image = eval(c, R"(
    const img = d.querySelector('.thread-body .kv-gallery img');
    // The runtime hands an opened image over as a data address.
    const [head, data] = img.src.split(',');
    const bytes = Uint8Array.from(w.atob(data), (ch) => ch.charCodeAt(0));
    return {type: head, jpeg: bytes[0] === 0xff && bytes[1] === 0xd8, size: bytes.length};)");
  ASSERT_TRUE(image.is_object()) << image;
  EXPECT_EQ(image["type"], "data:image/jpeg;base64") << image;
  EXPECT_EQ(image["jpeg"], true) << image;
  EXPECT_LE(image["size"].get<int>(), 1'048'576) << image;
  eval(c, "return reveal('.thread-body');");
  shot("08-thread-unlocked", pid);

  // "Lock" closes it all again; unlocked once more, remembered this time.
  ASSERT_EQ(
      eval(c,
           "d.querySelector('.thread-body button[title=\"Lock content\"]').click(); return true;"),
      Json(true));
  ASSERT_TRUE(until(c, R"(
    return !!d.querySelector('.thread-body form.korvalent-locked') && !d.querySelector('.thread-body img') &&
      !!d.querySelector('.thread-body .kv-gallery-placeholder') &&
      d.querySelector('.thread-reply-box')?.textContent.trim() === 'Unlock the encrypted content to reply to this thread.';)"))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  ASSERT_EQ(eval(c, R"(
    for (const box of d.querySelectorAll('.thread-body label input[type=checkbox]')) if (!box.checked) box.click();
    return true;)"),
            Json(true));
  ASSERT_EQ(unlock_with(passphrase), Json(true));
  ASSERT_TRUE(until(c, opened, 120s))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");

  // With the passphrase stored, the row in the space shows the opened title.
  ASSERT_EQ(eval(c, "d.querySelector('.thread-breadcrumbs a[href$=' + JSON.stringify(" +
                        Json(space_id).dump() + ") + ']').click(); return true;"),
            Json(true));
  ASSERT_TRUE(until(c, "const a = " + row + R"(;
    return !!a && !!a.querySelector('.korvalent-decrypted-badge') && !a.querySelector('.korvalent-encrypted-badge') &&
      a.querySelector('.forum-thread-title-text')?.textContent === 'Members only';)",
                    120s))
      << eval(c, "return d.querySelector('main')?.innerText ?? null;");
  shot("09-space-view-decrypted", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

// The node dies (SIGKILL) under the running window and comes back on its
// port with a new cookie, long after the shell page's start-up pushes: the
// post goes through once the node has refused the old credential and the
// page asked its shell for the new one. A cookie that the node refuses
// even after asking shows on the status bar, not as "Synced".
TEST_F(ForumComposerXvfb, TestBuildPostsAfterItsNodeRestartsWithANewCookie) {
  launch(E2E_FORUM_TEST);
  if (HasFatalFailure()) return;
  auto& shell = *shell_;
  auto& c = shell.client();
  // The shell page pushes its configuration for its first 10 s; the node
  // goes down only after that, as it does when it crashes later on.
  std::this_thread::sleep_until(loaded_at_ + 13s);
  const std::string old_cookie = node_->cookie();
  auto restarted = node_->crash_and_restart();
  ASSERT_TRUE(restarted) << restarted.error();
  ASSERT_NE(node_->cookie(), old_cookie);

  ASSERT_EQ(eval(c, R"(
    setField(d.getElementById('new-thread-title'), 'After the restart');
    setField(d.querySelector('textarea'), 'Posted once the node came back with a new cookie.');
    return true;)"),
            Json(true));
  shot("01-node-restarted", pid_);
  ASSERT_EQ(eval(c, "button('Create Thread').click(); return true;"), Json(true));
  const std::string content_id = wait_created(c, space_id_, 120s);
  ASSERT_FALSE(content_id.empty()) << shell.stderr_text() << node_->output();
  EXPECT_EQ(eval(c, "return (await call('get_content', {content_id: " + Json(content_id).dump() +
                        "})).title;"),
            Json("After the restart"));
  Json v;
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["heading"] == "After the restart" && j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text();
  shot("02-posted-after-restart", pid_);

  // The node comes back once more, and the shell finds a cookie in its
  // place that the node refuses. The shell is held still meanwhile, so that
  // it cannot read the node's own cookie before that one is replaced; the
  // status bar's next signed read then finds the refusal.
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  restarted = node_->crash_and_restart();
  if (restarted) webframe::testing::write_file(node_->network_dir() / ".cookie", "0000\n");
  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  ASSERT_TRUE(restarted) << restarted.error();
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["sync"] == "Sync status: Node refused access"; }, v))
      << v << shell.stderr_text();
  shot("03-credential-refused", pid_);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

// An 800x544 window (what a 1000x680 screen gives the forum): scrolled to
// the end of New Thread, only the content column has moved; the header
// stays at the window's top edge and the status bar at its bottom.
TEST_F(ForumComposerXvfb, InASmallWindowOnlyTheContentColumnScrolls) {
  launch(E2E_FORUM, R"({"x":60,"y":40,"w":800,"h":544})");
  if (HasFatalFailure()) return;
  auto& c = shell_->client();
  const std::string frame = R"(
    const rect = (sel) => d.querySelector(sel).getBoundingClientRect();
    return {size: [w.innerWidth, w.innerHeight], page: d.scrollingElement.scrollHeight,
            scrolled: d.scrollingElement.scrollTop, main: d.querySelector('main').scrollTop,
            header: rect('.forum-header').top, status: rect('.forum-status-bar').bottom};)";
  const Json before = eval(c, frame);
  ASSERT_EQ(before["size"], Json::parse("[800, 544]")) << before;
  EXPECT_EQ(before["page"], 544) << before;
  shot("01-small-new-thread", pid_);

  // A wheel turned on past the column's end goes on to the page around it.
  ASSERT_EQ(eval(c, R"(
    const main = d.querySelector('main');
    main.scrollTop = main.scrollHeight;
    d.scrollingElement.scrollBy(0, 200);
    return true;)"),
            Json(true));
  ASSERT_TRUE(painted(c));
  const Json after = eval(c, frame);
  EXPECT_GT(after["main"].get<double>(), 0) << after;
  EXPECT_EQ(after["scrolled"], 0) << after;
  EXPECT_EQ(after["header"], 0) << after;
  EXPECT_EQ(after["status"], 544) << after;
  shot("02-small-new-thread-scrolled", pid_);

  auto code = shell_->quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell_->stderr_text();
}

}  // namespace
}  // namespace e2e
