// The thread set-up of a run: the startable-thread probe is a query that
// answers every call for its own count and changes nothing of the process;
// the set-up that main holds caps oneTBB's workers and blocks the clean-up
// signals in them for as long as it lives.
#include "setup/thread_start.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

size_t parallelismCap() { return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism); }

TEST(ThreadStartTest, TheProbeAnswersEachCountAndLeavesTheCapAlone) {
  const size_t before = parallelismCap();
  for (int wanted : {2, 1, 3, 1}) {
    SCOPED_TRACE(wanted);
    const spectrum::StartableThreads startable = spectrum::startableThreads(wanted);
    EXPECT_EQ(startable.threads, wanted);
    EXPECT_EQ(startable.warning, "");
    EXPECT_EQ(parallelismCap(), before);
  }
}

TEST(ThreadStartTest, TheSetUpCapsTheWorkersAndMasksTheirSignalsWhileHeld) {
  const size_t before = parallelismCap();
  const int processors = tbb::info::default_concurrency();
  for (int wanted : {1, 2}) {
    SCOPED_TRACE(wanted);
    std::atomic<int> unmaskedWorkers{0};
    {
      const spectrum::ThreadSetUp setUp(wanted);
      EXPECT_EQ(setUp.startable().threads, wanted);
      EXPECT_EQ(parallelismCap(), static_cast<size_t>(std::min(wanted, processors)));
      const pthread_t mainThread = pthread_self();
      tbb::parallel_for(0, 64, [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!pthread_equal(pthread_self(), mainThread) && !sigismember(&mask, SIGINT)) ++unmaskedWorkers;
      });
    }
    EXPECT_EQ(unmaskedWorkers.load(), 0);
    EXPECT_EQ(parallelismCap(), before);
  }
}

}  // namespace
