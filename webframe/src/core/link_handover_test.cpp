#include "webframe/link_handover.h"

#include <gtest/gtest.h>

#include <future>

namespace webframe {
namespace {

std::string test_channel(const char* name) {
  return link_channel("webframe-test", std::string("/tmp/") + name + std::to_string(::getpid()));
}

TEST(LinkHandOver, TheListenerTakesTheLinksOfALaterStart) {
  const std::string channel = test_channel("take");
  // Nobody listens: the later start keeps its links and runs itself.
  EXPECT_FALSE(hand_over_links(channel, {"korvalent://invite/abc"}));

  auto listener = LinkListener::open(channel);
  ASSERT_TRUE(listener) << listener.error();
  // One listener per channel: a second process does not take the channel.
  EXPECT_FALSE(LinkListener::open(channel));
  auto sent = std::async(std::launch::async, [&] {
    return hand_over_links(channel, {"korvalent://invite/abc", "korvalent://x\xff"});
  });
  const auto links = listener->accept_one();
  ASSERT_TRUE(links);
  EXPECT_EQ(*links,
            (std::vector<std::string>{"korvalent://invite/abc", "korvalent://x\xEF\xBF\xBD"}));
  EXPECT_TRUE(sent.get());

  // A start without links is taken too: it asks the first process for its window.
  auto bare = std::async(std::launch::async, [&] { return hand_over_links(channel, {}); });
  const auto none = listener->accept_one();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(bare.get());

  // Channels are per program and folder.
  EXPECT_NE(link_channel("a", "/x"), link_channel("a", "/y"));
  EXPECT_NE(link_channel("a", "/x"), link_channel("b", "/x"));
  EXPECT_EQ(link_channel("a", "/x"), link_channel("a", "/x"));
  EXPECT_FALSE(hand_over_links(test_channel("other"), {"korvalent://invite/abc"}));
}

}  // namespace
}  // namespace webframe
