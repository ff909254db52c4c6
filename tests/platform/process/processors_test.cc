// The processors this process may run on: its affinity, not the machine's.
#include "platform/process/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace willasm::platform {
namespace {

TEST(Processors, AreThoseTheAffinityAllows) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(processorsToRunOn(), static_cast<unsigned>(CPU_COUNT(&all)));
  // Held to one of them, as taskset does (this thread only, restored after).
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(processorsToRunOn(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace willasm::platform
