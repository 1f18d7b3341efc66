// The event socket's limits against the real qn: every local client comes
// from 127.0.0.1, so the node caps the sockets held in all and closes
// those that subscribe to nothing, and a local process holding idle
// sockets cannot shut the suite's apps out.
#include <gtest/gtest.h>

#include <memory>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<WsClient> subscribed_app(uint16_t port) {
  auto ws = std::make_unique<WsClient>(port);
  if (!ws->open()) return nullptr;
  if (!ws->next()) return nullptr;  // welcome
  ws->subscribe({"content_new"});
  const auto reply = ws->next();
  if (!reply || !reply->contains("result")) return nullptr;
  return ws;
}

int upgrade_status(uint16_t port) {
  return http_request(port, "GET", "/ws", "",
                      {{"Connection", "Upgrade"},
                       {"Upgrade", "websocket"},
                       {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}})
      .status;
}

TEST(QnEventSocket, TenAppsBesideAProcessThatHoldsSocketsIdle) {
  Node node({"--ws-limit", "16", "--ws-quiet-seconds", "2"});
  const uint16_t port = node.rpc_port();

  // Ten apps, all from the one loopback address.
  std::vector<std::unique_ptr<WsClient>> apps;
  for (int i = 0; i < 10; ++i) {
    apps.push_back(subscribed_app(port));
    ASSERT_TRUE(apps.back()) << "app " << i << " was shut out";
  }
  // A process takes every slot left and subscribes to nothing.
  std::vector<std::unique_ptr<WsClient>> idle;
  for (int i = 0; i < 6; ++i) {
    idle.push_back(std::make_unique<WsClient>(port));
    ASSERT_TRUE(idle.back()->open()) << "idle socket " << i << ": " << idle.back()->error();
  }
  EXPECT_EQ(upgrade_status(port), 429);

  // The node closes the idle sockets; the subscribed apps, older by then
  // than the quiet time, stay.
  for (size_t i = 0; i < idle.size(); ++i) {
    EXPECT_TRUE(idle[i]->closed_within(30s)) << "idle socket " << i << " is still open";
  }
  auto late = subscribed_app(port);
  ASSERT_TRUE(late) << "an app found no slot after the idle sockets closed";
  apps.push_back(std::move(late));

  node.result("regtest_emit_event", R"({"type":"content_new","data":{"content_id":"sha256:01"}})",
              "cookie");
  for (size_t i = 0; i < apps.size(); ++i) {
    const auto ev = apps[i]->next_event("content_new");
    ASSERT_TRUE(ev) << "app " << i << " got no event";
    EXPECT_EQ((*ev)["data"]["content_id"], "sha256:01");
  }
}

TEST(QnEventSocket, ANodeStoppedWithSocketsOpenEndsCleanly) {
  // The sockets' sessions end with the node's I/O, after which they give
  // their slots back to the hub: the hub must still be there.
  Node node;
  std::vector<std::unique_ptr<WsClient>> apps;
  for (int i = 0; i < 3; ++i) {
    apps.push_back(subscribed_app(node.rpc_port()));
    ASSERT_TRUE(apps.back()) << "app " << i;
  }
  WsClient unsubscribed(node.rpc_port());
  ASSERT_TRUE(unsubscribed.open()) << unsubscribed.error();
  EXPECT_EQ(node.stop(), 0);
}

}  // namespace
}  // namespace devnode::testing
