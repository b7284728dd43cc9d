// Counting the values of a walk on a thread beside it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "values_alongside.h"

using namespace normwell;

namespace {

// Every value arrives once, whole and in order, whatever the batches they fall into: none, one,
// a batch exactly full and one past it, batches cut short by long values, and empty values.
TEST(ValuesAlongsideTest, CountsEveryValueInOrderAcrossBatches) {
  const size_t kBatch = ValuesAlongside::kBatchValues;
  for (const size_t n : {size_t{0}, size_t{1}, kBatch - 1, kBatch, kBatch + 1, 5 * kBatch + 7}) {
    std::vector<std::string> given;
    for (size_t i = 0; i < n; ++i)
      given.push_back(i % 97 == 5 ? std::string() : i % 301 == 7 ? std::string(70000, 'a' + i % 26) : "v" + std::to_string(i));
    std::vector<std::string> counted;
    const std::thread::id caller = std::this_thread::get_id();
    bool besideCaller = false;
    ValuesAlongside alongside([&](std::string_view value) {
      besideCaller = besideCaller || std::this_thread::get_id() != caller;
      counted.emplace_back(value);
      return true;
    });
    for (const std::string& value : given) ASSERT_TRUE(alongside.Give(value));
    EXPECT_TRUE(alongside.Finish());
    EXPECT_EQ(counted, given) << n << " values";
    EXPECT_EQ(besideCaller, n > 0) << n << " values";
  }
}

// A count that fails stops the counting: nothing after it is counted, Give says so within two
// batches, and Finish reports it.
TEST(ValuesAlongsideTest, AFailedCountStopsTheCounting) {
  const int kFailAt = 1500;
  int counted = 0;
  ValuesAlongside alongside([&](std::string_view) { return ++counted != kFailAt; });
  int given = 0;
  while (alongside.Give("x")) ASSERT_LT(++given, 10 * static_cast<int>(ValuesAlongside::kBatchValues));
  EXPECT_LE(given, kFailAt + 2 * static_cast<int>(ValuesAlongside::kBatchValues));
  EXPECT_FALSE(alongside.Finish());
  EXPECT_EQ(counted, kFailAt);
}

// What a count throws reaches the caller from Finish, and the values after it are not counted.
TEST(ValuesAlongsideTest, WhatACountThrowsIsThrownByFinish) {
  int counted = 0;
  ValuesAlongside alongside([&](std::string_view value) {
    if (value == "bad") throw std::runtime_error("no room");
    ++counted;
    return true;
  });
  alongside.Give("good");
  alongside.Give("bad");
  alongside.Give("after");
  EXPECT_THROW(alongside.Finish(), std::runtime_error);
  EXPECT_EQ(counted, 1);
}

}  // namespace
