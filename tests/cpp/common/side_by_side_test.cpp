// Two pieces of work side by side: both done, on two threads, and failures
// reach the caller as if they had run in turn.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "common/side_by_side.hpp"

namespace plover {
namespace {

TEST(RunSideBySide, BothRunOnTwoThreads) {
  std::thread::id main_thread;
  std::thread::id side_thread;
  int done = 0;
  std::atomic<int> side_done = 0;
  run_side_by_side([&] { main_thread = std::this_thread::get_id(), ++done; },
                   [&] { side_thread = std::this_thread::get_id(), ++side_done; });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(side_done, 1);
  EXPECT_EQ(main_thread, std::this_thread::get_id());
  EXPECT_NE(side_thread, main_thread);
}

TEST(RunSideBySide, FailuresComeBackAfterBothAreDone) {
  std::atomic<bool> side_finished = false;
  // The main work's failure wins, and only once the side work is over.
  try {
    run_side_by_side([] { throw std::runtime_error("main"); }, [&] {
      side_finished = true;
      throw std::logic_error("side");
    });
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "main");
    EXPECT_TRUE(side_finished);
  }
  // The side's alone comes through too.
  bool main_finished = false;
  EXPECT_THROW(run_side_by_side([&] { main_finished = true; }, [] { throw std::logic_error("side"); }),
               std::logic_error);
  EXPECT_TRUE(main_finished);
}

}  // namespace
}  // namespace plover
