// Writing content in the real framelet-forum under Xvfb beside the stand-in:
// a thread with an image mined at the testnet difficulty in the installed
// build's workers, and in the test build an encrypted thread whose image
// was compressed before encryption was switched on, read back from the node
// and opened with its passphrase.
// Screenshots go to forum-shots/<test>/.
#include "forum_composer_page.h"
#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::write_file;

TEST_F(ForumComposerXvfb, InstalledBuildMinesAThreadWithAnImageAtTheTestnetDifficulty) {
  start_node();
  const fs::path data_dir = node_->network_dir();
  auto started = start_forum(E2E_FORUM, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();

  const std::string space_id = open_new_thread(c, data_dir);
  ASSERT_FALSE(space_id.empty()) << shell.stderr_text();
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
  start_node();
  const fs::path data_dir = node_->network_dir();
  auto started = start_forum(E2E_FORUM_TEST, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();

  const std::string space_id = open_new_thread(c, data_dir);
  ASSERT_FALSE(space_id.empty()) << shell.stderr_text();

  // An image over the cap, compressed while the post is still plain.
  ASSERT_EQ(eval(c, R"(
    setField(d.getElementById('new-thread-title'), 'Members only');
    setField(d.querySelector('textarea'), 'The plan for Saturday, for those with the passphrase.');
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

  // The thread as the node holds it, opened with the passphrase: title and
  // body from the envelope, and the image's bytes a JPEG again.
  const Json opened = eval(
      c,
      "const id = " + Json(content_id).dump() + "; const pass = " + Json(passphrase).dump() + R"(;
    const post = await call('get_content', {content_id: id});
    const envelope = post.body.slice(post.body.indexOf('\n\n') + 2);
    const inner = envelope.slice('[ENCRYPTED:v1:'.length, -1);
    const plain = JSON.parse(new w.TextDecoder().decode(await openSealed(unb64(inner), pass)));
    const ref = post.media_refs[0];
    const media = await call('get_media', {media_hash: ref.media_hash});
    const image = await openSealed(unb64(media.data), pass);
    let wrong = 'opened';
    try { await openSealed(unb64(inner), pass + 'x'); } catch (e) { wrong = 'refused'; }
    return {title: post.title, prefix: post.body.slice(0, 32), plain, type: ref.media_type,
            jpeg: image[0] === 0xff && image[1] === 0xd8, size: image.length, wrong};)",
      120s);
  EXPECT_EQ(opened["title"], "[Encrypted Post]") << opened;
  EXPECT_EQ(opened["prefix"], "[Encrypted Post]\n\n[ENCRYPTED:v1:") << opened;
  EXPECT_EQ(opened["plain"]["title"], "Members only") << opened;
  EXPECT_EQ(opened["plain"]["body"], "The plan for Saturday, for those with the passphrase.")
      << opened;
  EXPECT_EQ(opened["type"], "encrypted:image/jpeg") << opened;
  EXPECT_EQ(opened["jpeg"], true) << opened;
  EXPECT_LE(opened["size"].get<int>(), 1'048'576) << opened;
  EXPECT_EQ(opened["wrong"], "refused") << opened;

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
