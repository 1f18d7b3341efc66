/*
 * Checks the command registry and the argument readers. The registry part covers order, exact
 * lookup and the refusal of duplicate names. The reader part compares whole error texts, so any
 * change of wording in the readers shows up here.
 */
#include "webframe/commands.h"

#include <gtest/gtest.h>

namespace webframe {
namespace {

TEST(CommandRegistry, NamesEachCommandOnceInRegistrationOrder) {
  using Registry = CommandRegistry<int>;
  // Registering b before a shows that the order is kept and not sorted. Plain numbers serve as
  // handlers, so the test can tell which one was found.
  auto registry = Registry::make({{"b", CommandThread::kUi, 1}, {"a", CommandThread::kRuntime, 2}});
  ASSERT_TRUE(registry.ok()) << registry.error();
  ASSERT_EQ(registry->commands().size(), 2u);
  EXPECT_EQ(registry->commands()[0].name, "b");
  ASSERT_NE(registry->find("a"), nullptr);
  EXPECT_EQ(registry->find("a")->handler, 2);
  EXPECT_EQ(registry->find("a")->thread, CommandThread::kRuntime);
  for (const char* miss : {"", "A", "a ", "ab"}) EXPECT_EQ(registry->find(miss), nullptr) << miss;

  // The two entries for "a" are not neighbours and differ in thread and handler; the name alone
  // makes them duplicates.
  auto doubled = Registry::make({{"a", CommandThread::kUi, 1},
                                 {"b", CommandThread::kUi, 2},
                                 {"a", CommandThread::kRuntime, 3}});
  ASSERT_FALSE(doubled.ok());
  EXPECT_EQ(doubled.error(), "command `a` is registered twice");
}

TEST(CommandArgs, OneSetOfReadersAndTexts) {
  const Json args = {{"s", "800"}, {"n", 1}, {"f", 2.5}, {"z", nullptr}, {"m", Json::object()}};
  EXPECT_EQ(*text_arg(args, "cmd", "s"), "800");
  EXPECT_EQ(*number_arg(args, "cmd", "n"), 1.0);
  EXPECT_EQ(*optional_text_arg(args, "cmd", "z"), std::nullopt);
  // The first star opens the Result, the second the optional.
  EXPECT_EQ(**optional_text_arg(args, "cmd", "s"), "800");
  EXPECT_EQ(*count_arg(args, "cmd", "n"), 1);
  EXPECT_EQ(*count_arg(Json{{"c", 3.0}}, "cmd", "c"), 3);

  const std::string missing =
      "invalid args `k` for command `cmd`: command cmd missing required key k";
  EXPECT_EQ(text_arg(args, "cmd", "k").error(), missing);
  // An array has no keys, so it gives the same text as an object without the key.
  EXPECT_EQ(number_arg(Json::array(), "cmd", "k").error(), missing);
  EXPECT_EQ(number_arg(args, "cmd", "s").error(),
            "invalid args `s` for command `cmd`: invalid type: string \"800\", expected a number");
  EXPECT_EQ(text_arg(args, "cmd", "n").error(),
            "invalid args `n` for command `cmd`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(optional_text_arg(args, "cmd", "m").error(),
            "invalid args `m` for command `cmd`: invalid type: map, expected a string or null");
  // A negative number, a fraction, a string and null all get the same text, unlike the type errors
  // of the other readers.
  for (const Json& bad : {Json(-1), Json(2.5), Json("1"), Json(nullptr)}) {
    EXPECT_EQ(count_arg(Json{{"c", bad}}, "cmd", "c").error(),
              "invalid args `c` for command `cmd`: expected a whole number of at least 0")
        << bad.dump();
  }
}

}  // namespace
}  // namespace webframe
