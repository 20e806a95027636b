// The memory budget of files in flight: a file that does not fit waits, files enter in
// their order, and one larger than the whole budget runs alone.

#include "batch/memory_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

namespace keyfade::batch {
namespace {

using namespace std::chrono_literals;

// Whether `entering` is still waiting after a short while; then it is let in by `release`
// and must enter within a bound.
void ExpectWaitsUntil(std::future<void>& entering, const std::function<void()>& release) {
  EXPECT_EQ(entering.wait_for(100ms), std::future_status::timeout) << "it did not wait";
  release();
  EXPECT_EQ(entering.wait_for(10s), std::future_status::ready) << "it was not let in";
}

TEST(MemoryGate, AFileThatDoesNotFitWaitsForTheOthers) {
  MemoryGate gate(100);
  gate.Enter(0, 60);
  gate.Enter(1, 40);  // exactly full
  std::future<void> third = std::async(std::launch::async, [&] { gate.Enter(2, 1); });
  ExpectWaitsUntil(third, [&] { gate.Leave(40); });
  gate.Leave(1);
  gate.Leave(60);
}

TEST(MemoryGate, ALargerFileThanTheBudgetRunsAlone) {
  MemoryGate gate(100);
  gate.Enter(0, 10);
  std::future<void> huge = std::async(std::launch::async, [&] { gate.Enter(1, 500); });
  ExpectWaitsUntil(huge, [&] { gate.Leave(10); });
  gate.Leave(500);
}

TEST(MemoryGate, FilesEnterInTheirOrderSoALargeOneIsNotPassedOver) {
  MemoryGate gate(100);
  gate.Enter(0, 50);
  std::atomic<bool> smallEntered{false};
  std::future<void> large = std::async(std::launch::async, [&] { gate.Enter(1, 80); });
  std::future<void> small = std::async(std::launch::async, [&] {
    gate.Enter(2, 10);  // would fit now, but its turn comes after the large one's
    smallEntered = true;
  });
  EXPECT_EQ(small.wait_for(100ms), std::future_status::timeout);
  EXPECT_FALSE(smallEntered);
  ExpectWaitsUntil(large, [&] { gate.Leave(50); });
  EXPECT_EQ(small.wait_for(10s), std::future_status::ready);
  gate.Leave(80);
  gate.Leave(10);
}

}  // namespace
}  // namespace keyfade::batch
