/*
 * Checks that the build really runs on another thread with the large stack, and that its context
 * or its exception's text comes back to the caller.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "webframe/app.h"

namespace webframe {
namespace {

TEST(BuildContextOnLargeStack, BuildsOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // Writing the captured locals from the other thread is fine, as they are read after the call has
  // joined it.
  auto context = build_context_on_large_stack([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
    AppContext c;
    c.product.name = "Korvalent";
    c.windows.push_back(WindowConfig{});
    return c;
  });
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->product.name, "Korvalent");
  EXPECT_EQ(context->windows.size(), 1u);
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, size_t{8388608});
}

TEST(BuildContextOnLargeStack, ReportsWhatTheBuildThrew) {
  auto context = build_context_on_large_stack(
      []() -> AppContext { throw std::runtime_error("bad version 0.x"); });
  // The thrown text must arrive unchanged, without the general fallback message.
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(), "bad version 0.x");
}

}  // namespace
}  // namespace webframe
