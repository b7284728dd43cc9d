// Passes the values a walk reads to a thread of its own that counts them, so that counting one
// batch overlaps reading the next. The values are counted in the order given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace normwell {

class ValuesAlongside {
 public:
  // Counts one value; false stops the counting, and the values after it are not counted.
  using Count = std::function<bool(std::string_view)>;
  // Values are handed over this many at a time (or fewer, when they are long).
  static constexpr size_t kBatchValues = 1024;
  static constexpr size_t kBatchBytes = 64 * 1024;

  // When no thread can be started (and after Finish), every value is counted as it is given, and
  // what a count throws comes out of Give.
  explicit ValuesAlongside(Count count);
  ~ValuesAlongside();
  ValuesAlongside(const ValuesAlongside&) = delete;
  ValuesAlongside& operator=(const ValuesAlongside&) = delete;

  // Gives the next value (copied); false once a count has failed, so that the walk can stop.
  bool Give(std::string_view value);
  // Waits until every value given is counted; false when a count failed. What a count threw is
  // thrown here.
  bool Finish();

 private:
  struct Batch {
    std::string bytes;
    std::vector<std::uint32_t> ends;
  };
  void Run();
  // Hands the filling batch over, once the thread is done with the one before.
  void Hand();
  void CountBatch(const Batch& batch);

  Count count_;
  Batch filling_;
  Batch counting_;  // the thread's while `handed_`
  std::mutex mutex_;
  std::condition_variable changed_;
  bool handed_ = false;
  bool ending_ = false;
  bool failed_ = false;  // written by whoever counts; read by the giver only under the lock or after the join
  bool failedSeen_ = false;  // the giver's copy of failed_, taken at each hand-over
  std::exception_ptr thrown_;
  std::thread thread_;  // last: started once everything above stands
};

}  // namespace normwell
