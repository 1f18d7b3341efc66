/*
 * Runs real threads, timers and coroutines against AsyncMutex, run_blocking and Runtime.
 * Coroutines are spawned on a Runtime and report back through promises and shared locals, while
 * the test's own thread waits and then checks what they left. run_task serves scenarios that end
 * with one coroutine; where spawned tasks outlast it, the test waits on a further promise before
 * reading their results.
 */
#include "webframe/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace webframe {
namespace {

using namespace std::chrono_literals;

// Runs `body` as a task on `rt` and waits for it to end.
void run_task(Runtime& rt, std::function<Task<void>()> body) {
  // Shared, so the task can still set the promise if the wait below times out and this function
  // returns first.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  rt.spawn([body = std::move(body), done]() -> Task<void> {
    // An exception from body skips set_value and reaches spawn's completion handler, which aborts
    // the process.
    co_await body();
    done->set_value();
  });
  ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << "task did not finish";
}

TEST(AsyncMutex, SerialisesTasksOnSeveralThreads) {
  Runtime rt(2);
  AsyncMutex m;
  int counter = 0;  // deliberately not atomic: the lock alone protects it
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  constexpr int kTasks = 40, kRounds = 3;
  for (int t = 0; t < kTasks; ++t) {
    rt.spawn([&]() -> Task<void> {
      for (int r = 0; r < kRounds; ++r) {
        auto guard = co_await m.lock();
        if (inside.fetch_add(1) != 0) overlap = true;
        // The read and the write sit on either side of a suspension: if two tasks both read 5
        // here, both would store 6 and the total would fall short of 120.
        const int seen = counter;
        co_await sleep_for(1ms);  // held across a wait
        counter = seen + 1;
        inside.fetch_sub(1);
      }
      // fetch_add gives the old count, so only the task that sees 39 signals; a second set_value
      // would throw. Its last guard is already gone by then.
      if (finished.fetch_add(1) + 1 == kTasks) all_done.set_value();
    });
  }
  ASSERT_EQ(all_done.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, kTasks * kRounds);
  EXPECT_TRUE(m.try_lock().has_value());
}

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  Runtime rt(1);  // one thread: the waiters queue up in the order they start
  AsyncMutex m;
  std::vector<int> order;
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  constexpr int kWaiters = 8;
  bool try_lock_failed = false;
  run_task(rt, [&]() -> Task<void> {
    auto guard = co_await m.lock();
    for (int i = 0; i < kWaiters; ++i) {
      // i is copied because the task reads it after this iteration has ended.
      rt.spawn([&, i]() -> Task<void> {
        auto g = co_await m.lock();
        order.push_back(i);
        co_await sleep_for(1ms);
        if (finished.fetch_add(1) + 1 == kWaiters) all_done.set_value();
      });
    }
    // Gives the waiters time to queue while the mutex is held. When this coroutine ends, its guard
    // goes and the hand-over starts.
    co_await sleep_for(20ms);
    try_lock_failed = !m.try_lock().has_value();
  });
  ASSERT_EQ(all_done.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(try_lock_failed);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(AsyncMutex, WaitingTaskLeavesItsThreadFree) {
  Runtime rt(1);  // a waiter that blocked the only thread would stall everything
  AsyncMutex m;
  std::atomic<bool> waiter_locked{false}, ticker_ran{false};
  // Starts true so that the check fails unless the task really takes its snapshot.
  bool locked_while_held = true;
  std::promise<void> waiter_done;
  run_task(rt, [&]() -> Task<void> {
    auto guard = co_await m.lock();
    rt.spawn([&]() -> Task<void> {
      auto g = co_await m.lock();
      waiter_locked = true;
      waiter_done.set_value();
    });
    rt.spawn([&]() -> Task<void> {
      co_await sleep_for(5ms);
      ticker_ran = true;
    });
    for (int i = 0; i < 10000 && !ticker_ran; ++i) co_await sleep_for(1ms);
    // Read while guard is still held; once this coroutine ends, the waiter may lock.
    locked_while_held = waiter_locked;
  });
  EXPECT_TRUE(ticker_ran);
  EXPECT_FALSE(locked_while_held);
  ASSERT_EQ(waiter_done.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(waiter_locked);
}

TEST(AsyncMutex, GuardUnlocksOnceAndMovesOwnership) {
  AsyncMutex m;
  auto first = m.try_lock();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(m.try_lock().has_value());
  // The optional stays engaged around an emptied guard, so first-> remains valid, and resetting it
  // must leave the mutex locked.
  AsyncMutex::Guard moved = std::move(*first);
  EXPECT_FALSE(first->owns_lock());
  EXPECT_TRUE(moved.owns_lock());
  first.reset();
  EXPECT_FALSE(m.try_lock().has_value());
  moved.unlock();
  moved.unlock();
  EXPECT_TRUE(m.try_lock().has_value());
}

TEST(RunBlocking, ReturnsValuesAndRethrowsOnTheTasksExecutor) {
  Runtime rt(2);
  run_task(rt, [&]() -> Task<void> {
    // True only on a thread that is currently inside this context's run().
    auto on_worker = [&] { return rt.context().get_executor().running_in_this_thread(); };

    bool fn_on_worker = true;
    const int n = co_await run_blocking([&] {
      fn_on_worker = on_worker();
      return 42;
    });
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(fn_on_worker);
    EXPECT_TRUE(on_worker());

    EXPECT_EQ(co_await run_blocking([] { return std::string("text"); }), "text");
    // unique_ptr cannot be copied, so the result has to be moved all the way out.
    auto p = co_await run_blocking([] { return std::make_unique<int>(7); });
    EXPECT_EQ(*p, 7);

    int side = 0;
    co_await run_blocking([&] { side = 1; });
    EXPECT_EQ(side, 1);

    std::string caught;
    try {
      (void)co_await run_blocking([]() -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, "boom");
    EXPECT_TRUE(on_worker());
    caught.clear();
    try {
      co_await run_blocking([] { throw std::logic_error("void boom"); });
    } catch (const std::logic_error& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, "void boom");
  });
}

TEST(RunBlocking, NamedJobKeepsItsCapturesCountedOnce) {
  Runtime rt(1);
  auto shared = std::make_shared<std::string>("payload");
  run_task(rt, [&]() -> Task<void> {
    auto job = [shared] { return *shared + "!"; };
    EXPECT_EQ(co_await run_blocking(std::move(job)), "payload!");
    auto void_job = [shared] { (void)shared->size(); };
    co_await run_blocking(std::move(void_job));
  });
  // The blocking thread drops its copy after it hands the result back.
  for (int i = 0; i < 1000 && shared.use_count() != 1; ++i) std::this_thread::sleep_for(1ms);
  // The one owner left is the test's own pointer; a leaked capture would keep the count higher.
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(RunBlocking, BlockingCallLeavesTheRuntimeFree) {
  Runtime rt(1);
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  rt.spawn([&]() -> Task<void> {
    co_await sleep_for(1ms);
    gate.set_value();
  });
  run_task(rt, [&]() -> Task<void> {
    // The runtime's only thread has to open the gate. Were this wait run there, it would time out
    // after 30s and return false, still within run_task's 60s.
    auto wait_for_gate = [opened] { return opened.wait_for(30s) == std::future_status::ready; };
    EXPECT_TRUE(co_await run_blocking(std::move(wait_for_gate)));
  });
}

TEST(RunBlocking, RuntimeMayEndWhileACallIsOut) {
  std::promise<void> gate, started;
  auto opened = gate.get_future().share();
  std::atomic<bool> returned{false};
  {
    Runtime rt(1);
    rt.spawn([&]() -> Task<void> {
      // The job outlasts the runtime, so it holds its own copy of opened; started and returned are
      // declared outside the block.
      auto job = [opened, &started, &returned] {
        started.set_value();
        opened.wait();
        returned = true;
      };
      co_await run_blocking(std::move(job));
      ADD_FAILURE() << "resumed after its runtime ended";
    });
    // The job must be running before rt is destroyed at the closing brace.
    started.get_future().wait();
  }
  // The call returns into a runtime that is gone: its result is dropped.
  gate.set_value();
  for (int i = 0; i < 10000 && !returned; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(returned);
  // returned is set before the job ends, so this leaves time for the late hand-back to happen
  // within the test.
  std::this_thread::sleep_for(20ms);
}

TEST(Runtime, PostAndSleep) {
  Runtime rt(2);
  std::promise<bool> posted;
  rt.post([&] { posted.set_value(rt.context().get_executor().running_in_this_thread()); });
  EXPECT_TRUE(posted.get_future().get());

  run_task(rt, [&]() -> Task<void> {
    const auto start = std::chrono::steady_clock::now();
    co_await sleep_for(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  });
}

TEST(Runtime, LambdaCapturesLiveAsLongAsItsTask) {
  Runtime rt(1);
  std::promise<std::string> seen;
  {
    auto text = std::make_shared<std::string>("captured");
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame, so
    // spawn keeps that object in the frame of run_keeping_alive.
    rt.spawn([text, &seen]() -> Task<void> {
      co_await sleep_for(5ms);  // the lambda object is gone from the caller by now
      seen.set_value(*text);
    });
  }
  auto f = seen.get_future();
  ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(f.get(), "captured");
}

TEST(RuntimeDeathTest, EscapingExceptionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt(1);
        rt.spawn([]() -> Task<void> {
          // Suspending first makes the throw happen on resumption; spawn's handler then passes it
          // to internal_error, whose stderr line the pattern matches.
          co_await sleep_for(1ms);
          throw std::runtime_error("broken invariant");
        });
        std::this_thread::sleep_for(30s);
      },
      "internal error: broken invariant");
}

}  // namespace
}  // namespace webframe
