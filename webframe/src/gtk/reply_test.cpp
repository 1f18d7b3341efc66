/*
 * Follows replies through use, move, overwrite and destruction, and checks that each sink gets
 * exactly one answer. The inner blocks end the replies' lives at known points, which fixes the
 * order of the five recorded answers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "webframe/app.h"

namespace webframe {
namespace {

struct Sent {
  bool ok;
  Json value;
};

Reply::Sink record(std::vector<Sent>& into) {
  // Keeps a reference to the vector, which therefore has to outlive each Reply made with this
  // sink.
  return [&into](bool ok, std::string text) { into.push_back({ok, Json::parse(text)}); };
}

TEST(Reply, AnswersOnceAndRejectsWhenDroppedUnused) {
  std::vector<Sent> sent;
  {
    Reply r(record(sent), "Command echo dropped its reply");
    r.resolve("first");
    r.reject_text("second");
    EXPECT_TRUE(r.used());
  }
  {
    Reply dropped(record(sent), "Command echo dropped its reply");
    Reply moved = std::move(dropped);  // the answer travels with the move
    EXPECT_TRUE(dropped.used());
    EXPECT_FALSE(moved.used());
  }
  {
    Reply a(record(sent), "Command a dropped its reply");
    Reply b(record(sent), "Command b dropped its reply");
    a = std::move(b);  // a's own call must still be answered
    a.reject(Json{{"code", 1}});
  }
  {
    Reply ordered([&sent](bool ok, std::string text) {
      // Stores the raw text as a JSON string instead of parsing it, so the key order can be
      // compared below.
      sent.push_back({ok, Json(std::move(text))});
    });
    ordered.resolve_ordered(OrderedJson{{"exists", true}, {"address", "vx1q"}});
  }
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4].value, R"({"exists":true,"address":"vx1q"})");
  EXPECT_TRUE(sent[0].ok);
  EXPECT_EQ(sent[0].value, "first");
  EXPECT_FALSE(sent[1].ok);
  EXPECT_EQ(sent[1].value, "Command echo dropped its reply");
  // Sent by the move assignment itself, hence before the code 1 rejection.
  EXPECT_EQ(sent[2].value, "Command a dropped its reply");
  EXPECT_FALSE(sent[3].ok);
  EXPECT_EQ(sent[3].value, Json({{"code", 1}}));
}

}  // namespace
}  // namespace webframe
