/*
 * Checks the navigation broker from the text of a request to the process it starts. One test calls
 * the parser directly; the others write `.nav_request` into a network's folder, then either run a
 * single pass to its end or leave the poller running. They judge the outcome by the files left in
 * the folder and by the launch records of the started test program. A process may record its
 * launch after the pass has returned, so wherever a launch is expected the test waits for it
 * before reading the record.
 */
#include "nav/nav_broker.h"

#include <gtest/gtest.h>

#include "node_manager/node_commands.h"
#include "supervisor/app_test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::run_task;
using testing::write_file;

TEST(ParseNavRequestTest, TwoTextsByTheRecordRules) {
  EXPECT_EQ(*parse_nav_request(R"({"app":"forum","path":"/t/1"})"), (NavRequest{"forum", "/t/1"}));
  // Order of keys and surrounding white space don't matter, an unknown key is ignored, and an
  // empty path is a valid text.
  EXPECT_EQ(*parse_nav_request(" {\"path\":\"\",\"app\":\"x\",\"from\":\"feed\"}\n"),
            (NavRequest{"x", ""}));
  EXPECT_EQ(*parse_nav_request(R"(["forum","/t/1"])"), (NavRequest{"forum", "/t/1"}));
  // In turn: a missing field, a value that is not text, a repeated key, arrays of one and of three
  // elements, no JSON, a second value after the first, and a leading byte order mark. An object
  // may carry extra members, but an array must have exactly two.
  for (const char* bad :
       {R"({"app":"forum"})", R"({"app":"forum","path":1})", R"({"app":"a","app":"a","path":"/"})",
        R"(["forum"])", R"(["forum","/",""])", "not json", R"({"app":"a","path":"/"} {})",
        "\xEF\xBB\xBF{\"app\":\"a\",\"path\":\"/\"}"}) {
    EXPECT_FALSE(parse_nav_request(bad).ok()) << bad;
  }
}

struct BrokerTest : testing::AppsFixture {
  void request(const std::string& text, const std::string& network = "regtest") {
    write_file(data_dir(network) / ".nav_request", text);
  }
  // handle_nav_request holds its resource folder by reference, here to a temporary that lasts
  // until the end of this statement. That is enough because run_task finishes the task within it;
  // spawning the task instead would leave the reference dangling.
  void pass() { run_task(runtime, handle_nav_request(*state, resources())); }
  fs::path route(const std::string& id, const std::string& network = "regtest") {
    return data_dir(network) / (".route_" + id);
  }
  // The folder's entries that are neither launch records nor release marks.
  std::vector<std::string> exchange_files() {
    std::vector<std::string> out;
    for (const auto& name : testing::list_dir(data_dir())) {
      // A claimed file the broker failed to remove would be listed here too, so an empty result
      // shows more than that `.nav_request` is gone.
      if (name != "launches" && !name.starts_with("release-")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(BrokerTest, RequestsThatDoNotQualifyAreDroppedWithoutAWord) {
  install("forum", false);
  pass();  // no request: nothing happens
  EXPECT_TRUE(exchange_files().empty());

  // One character over the limit: an id of 32 is accepted in a later test. The other ids fail on a
  // capital, an underscore, and dots with a slash, which must not get into the route's file name.
  const std::string long_id(33, 'a');
  for (const std::string& text :
       {std::string(R"({"app":"Forum","path":"/"})"), std::string(R"({"app":"my_app","path":"/"})"),
        R"({"app":")" + long_id + R"(","path":"/"})", std::string(R"({"app":"../x","path":"/"})"),
        std::string("not json"), std::string(R"({"app":"forum"})")}) {
    request(text);
    pass();
    EXPECT_TRUE(exchange_files().empty()) << text;
  }
  // No wait is needed here: a pass that rejects its request returns before it reaches spawn_app.
  EXPECT_TRUE(launches("forum").empty());
}

TEST_F(BrokerTest, ARequestThatIsNotTextWaitsForTheNextOne) {
  // The byte FF never occurs in UTF-8, so the claim fails as text and the file is put back under
  // its own name.
  request("{\"app\":\"forum\",\"path\":\"/\xFF\"}");
  pass();
  // The second pass claims the returned file again, showing that it goes back each time and that
  // no claimed copies pile up.
  pass();
  EXPECT_EQ(exchange_files(), std::vector<std::string>{".nav_request"});
  EXPECT_EQ(read_file(data_dir() / ".nav_request"), "{\"app\":\"forum\",\"path\":\"/\xFF\"}");
  // A shell replaces it; the next pass handles that one.
  install("forum", false);
  request(R"({"app":"forum","path":"/ok"})");
  pass();
  ASSERT_TRUE(wait_launches("forum", 1));
  EXPECT_EQ(launches("forum")[0].route, "[/ok]");
}

TEST_F(BrokerTest, TheRouteIsWrittenBeforeTheAppStarts) {
  install("forum", true);
  request(R"({"app":"forum","path":"/s/abc?x=1\n","extra":true})");
  pass();
  ASSERT_TRUE(wait_launches("forum", 1));
  // The new shell found its route when it started.
  EXPECT_EQ(launches("forum")[0].route, "[/s/abc?x=1\\n]");
  // The file holds a real line break, while the launch record shows it as a backslash and an n.
  // The test program reads the route but leaves the file, so the test removes it itself below.
  EXPECT_EQ(read_file(route("forum")), "/s/abc?x=1\n");
  EXPECT_FALSE(fs::exists(data_dir() / ".nav_request"));

  // The shell takes its route; while it runs, a new request only writes one.
  fs::remove(route("forum"));
  request(R"(["forum", "/t/2"])");
  pass();
  EXPECT_EQ(read_file(route("forum")), "/t/2");
  // A launch that must not happen can't be waited for, so a wrongly started process gets 200 ms to
  // show itself before the count.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(launches("forum").size(), 1u);
  EXPECT_EQ(exchange_files(), std::vector<std::string>{".route_forum"});
}

TEST_F(BrokerTest, AnAppThatAllowsSeveralGetsAFurtherProcess) {
  install("feed", true, R"(,"singleInstance":false)");
  request(R"({"app":"feed","path":"/a"})");
  pass();
  ASSERT_TRUE(wait_launches("feed", 1));
  // An empty path still counts as a route: the file is written with no content and replaces the
  // earlier "/a".
  request(R"({"app":"feed","path":""})");
  pass();
  ASSERT_TRUE(wait_launches("feed", 2));
  EXPECT_EQ(read_file(route("feed")), "");
}

TEST_F(BrokerTest, ARouteForAnAppThatIsNotInstalledStays) {
  // The longest id allowed. The route is written before spawn_app looks for the app, and the
  // broker drops spawn_app's result, so a failed start doesn't take the route back.
  const std::string id(32, 'z');
  request(R"({"app":")" + id + R"(","path":"/p"})");
  pass();
  EXPECT_EQ(read_file(route(id)), "/p");
  EXPECT_EQ(exchange_files(), std::vector<std::string>{".route_" + id});
}

TEST_F(BrokerTest, OnlyTheLaterOfTwoRequestsIsHandled) {
  install("wiki", false);
  install("chat", false);
  request(R"({"app":"wiki","path":"/first"})");
  // The folder has one request file, so this write replaces the first request before any pass has
  // seen it.
  request(R"({"app":"chat","path":"/second"})");
  pass();
  ASSERT_TRUE(wait_launches("chat", 1));
  EXPECT_EQ(launches("chat")[0].route, "[/second]");
  EXPECT_TRUE(launches("wiki").empty());
  EXPECT_FALSE(fs::exists(route("wiki")));
}

TEST_F(BrokerTest, ThePollerWatchesTheCurrentNetworksFolder) {
  install("forum", false);
  install("search", false);
  runtime.spawn(
      poll_nav_requests([keep = state] { return keep.get(); },
                        [apps = resources()]() -> webframe::Result<fs::path> { return apps; }));
  request(R"({"app":"forum","path":"/one"})");
  ASSERT_TRUE(wait_launches("forum", 1));
  EXPECT_EQ(launches("forum")[0].route, "[/one]");

  // After a switch, requests in the old folder wait; the new folder is read.
  ASSERT_TRUE(run_task(runtime, set_network(*state, "testnet")).ok());
  fs::create_directories(data_dir("testnet"));
  request(R"({"app":"search","path":"/old"})");
  request(R"({"app":"search","path":"/new"})", "testnet");
  // This launch shows that the poller has made a pass since the switch, which gives the checks on
  // the old folder their meaning.
  ASSERT_TRUE(wait_launches("search", 1, "testnet"));
  EXPECT_EQ(launches("search", "testnet")[0].route, "[/new]");
  EXPECT_TRUE(fs::exists(data_dir() / ".nav_request"));
  EXPECT_TRUE(launches("search").empty());
}

TEST_F(BrokerTest, RequestsWrittenOneAfterAnotherAreEachHandled) {
  // Several instances are allowed so that each handled request adds one launch record and the 20
  // can be counted.
  install("chat", false, R"(,"singleInstance":false)");
  runtime.spawn(poll_nav_requests(
      [keep = state] { return keep.get(); },
      [apps = resources()]() -> webframe::Result<fs::path> { return apps; }, 5ms));
  // Each request is written whole by rename, as the shells write them, as
  // soon as the previous one has been taken.
  for (int i = 0; i < 20; ++i) {
    // Without this wait the rename could replace a request not yet taken, and fewer than 20
    // launches would follow. The file vanishes at the claim, before its app is started, so the
    // next request may arrive while a pass is still busy and is left for the following one.
    ASSERT_TRUE(testing::eventually([&] { return !fs::exists(data_dir() / ".nav_request"); }));
    const fs::path temp = data_dir() / ".nav_request.tmp";
    write_file(temp, R"({"app":"chat","path":"/)" + std::to_string(i) + "\"}");
    fs::rename(temp, data_dir() / ".nav_request");
  }
  ASSERT_TRUE(wait_launches("chat", 20));
}

}  // namespace
}  // namespace lanternhub
