/*
 * Checks which payloads yield a link, how the waiting cell replaces and empties, and that start-up
 * links are judged by their first entry alone.
 */
#include "deep_link.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

TEST(DeepLinkTest, EventPayloads) {
  struct Case {
    const char* payload;
    std::optional<std::string> link;
  };
  // Two rows pair a good first link with a bad second item, one a non-URL and one a number, and
  // expect nothing. An upper-case scheme comes back in lower case.
  const Case cases[] = {
      {R"(["korvalent://invite/abc"])", "korvalent://invite/abc"},
      {R"(["KORVALENT://invite/abc"])", "korvalent://invite/abc"},
      {R"(["korvalent://invite/one", "korvalent://invite/two"])", "korvalent://invite/one"},
      {"[]", std::nullopt},
      {R"(["not an absolute url"])", std::nullopt},
      {R"(["korvalent://invite/one", "no url"])", std::nullopt},
      {R"(["korvalent://invite/one", 5])", std::nullopt},
      {R"("korvalent://invite/abc")", std::nullopt},
      {R"({"url": "korvalent://invite/abc"})", std::nullopt},
      {"korvalent://invite/abc", std::nullopt},
      {R"(["korvalent://invite/abc"] x)", std::nullopt},
  };
  // The payload is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(first_link_of_event(c.payload), c.link) << c.payload;
}

TEST(DeepLinkTest, OnlyTheNewestLinkWaitsAndTakingClearsIt) {
  PendingDeepLink cell;
  EXPECT_EQ(cell.take(), std::nullopt);

  cell.store("korvalent://invite/first");
  on_deep_link_urls(cell, R"(["korvalent://invite/second"])");
  on_deep_link_urls(cell, "[]");            // changes nothing
  on_deep_link_urls(cell, "not json");      // ignored
  on_deep_link_urls(cell, R"(["::bad"])");  // ignored
  EXPECT_EQ(cell.take(), "korvalent://invite/second");
  EXPECT_EQ(cell.take(), std::nullopt);
}

TEST(DeepLinkTest, StartLinksKeepTheFirstValidOne) {
  EXPECT_EQ(first_start_link({}), std::nullopt);
  EXPECT_EQ(first_start_link({"Korvalent://invite/x", "korvalent://invite/y"}),
            "korvalent://invite/x");
  // The valid second link is not used as a fallback when the front one is no URL.
  EXPECT_EQ(first_start_link({"no url", "korvalent://invite/y"}), std::nullopt);
}

}  // namespace
}  // namespace lanternhub
