/*
 * Counts given values on a second thread, in batches. Give appends each value to the filling batch
 * as bytes plus end offsets. Hand swaps that batch with the counting batch once the thread has
 * cleared handed_, and Run counts it and then clears handed_ again. Failures and exceptions are
 * recorded under the mutex, and Give sees them only through failedSeen_, copied at each hand-over,
 * so it can report a failure up to two batches late. Finish hands over the rest, sets ending_,
 * joins the thread, then rethrows or reports.
 */
#include "values_alongside.h"

#include <system_error>
#include <utility>

namespace normwell {

ValuesAlongside::ValuesAlongside(Count count) : count_(std::move(count)) {
  filling_.ends.reserve(kBatchValues);
  counting_.ends.reserve(kBatchValues);
  try {
    // If no thread starts, thread_ stays unjoinable and Give counts each value inline.
    thread_ = std::thread(&ValuesAlongside::Run, this);
  } catch (const std::system_error&) {
  }
}

ValuesAlongside::~ValuesAlongside() {
  try {
    Finish();
  } catch (...) {
  }
}

bool ValuesAlongside::Give(std::string_view value) {
  if (!thread_.joinable()) {
    if (!failed_ && !count_(value)) failed_ = true;
    return !failed_;
  }
  filling_.bytes.append(value);
  filling_.ends.push_back(static_cast<std::uint32_t>(filling_.bytes.size()));
  if (filling_.ends.size() >= kBatchValues || filling_.bytes.size() >= kBatchBytes) Hand();
  return !failedSeen_;
}

void ValuesAlongside::Hand() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !handed_; });
    failedSeen_ = failed_ || thrown_ != nullptr;
    std::swap(filling_, counting_);
    handed_ = true;
  }
  changed_.notify_all();
  filling_.bytes.clear();
  filling_.ends.clear();
}

bool ValuesAlongside::Finish() {
  if (thread_.joinable()) {
    if (!filling_.ends.empty()) Hand();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  return !failed_;
}

void ValuesAlongside::CountBatch(const Batch& batch) {
  std::uint32_t begin = 0;
  for (const std::uint32_t end : batch.ends) {
    // Each value runs from the previous end to its own; ends {2,2,5} yield "ab", "", "cde".
    if (!count_(std::string_view(batch.bytes).substr(begin, end - begin))) {
      failed_ = true;
      return;
    }
    begin = end;
  }
}

void ValuesAlongside::Run() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_ || ending_; });
    // A handed batch is still taken before ending_ is honoured, so Finish's last hand-over is
    // counted.
    if (!handed_) return;
    const bool stopped = failed_ || thrown_ != nullptr;
    lock.unlock();
    if (!stopped) {
      try {
        CountBatch(counting_);
      } catch (...) {
        lock.lock();
        thrown_ = std::current_exception();
        lock.unlock();
      }
    }
    lock.lock();
    handed_ = false;
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace normwell
