// Ending the application while a command waits for a step on the GUI thread: the step is
// dropped, the waiting task ends, and the destructor returns instead of waiting forever.
#include <atomic>
#include <thread>

#include "harness.h"

using namespace testing_support;

TEST(ShutdownStress, AppEndsWhileATaskWaitsOnTheGuiThread) {
  auto h = std::make_unique<Harness>();
  auto posted = std::make_shared<std::atomic<int>>(0);
  auto answered = std::make_shared<std::atomic<int>>(0);
  shell::ViewRef chrome = h->app().find("shell");
  ASSERT_TRUE(chrome);
  // A few tasks each queue a GUI step (the address query) that the loop will never run.
  for (int task = 0; task < 4; ++task) {
    h->app().spawn([chrome, posted, answered]() -> asio::awaitable<void> {
      posted->fetch_add(1);
      auto uri = chrome->uri();
      auto answer = co_await std::move(uri);
      (void)answer;
      answered->fetch_add(1);
    });
  }
  // Without pumping the loop: the tasks run on the pool and queue their steps.
  for (int spin = 0; spin < 200 && posted->load() < 4; ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(posted->load(), 4);
  EXPECT_EQ(answered->load(), 0);
  chrome.reset();
  h.reset();  // hangs here if the queued steps keep their tasks waiting
  EXPECT_EQ(answered->load(), 4);
}
