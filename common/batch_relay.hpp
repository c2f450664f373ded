// Hands batches of work from the thread that reads them to a thread of its
// own that consumes them, in the order they were filled: reading a large
// file and working through what it holds then overlap, and neither waits
// for the other's work. A few batches exist at most, so the memory held
// stays bounded however much passes through. One producing thread; the
// consumer sees each batch exactly once, and never two at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace trelm {

// `Batch` needs clear() and empty().
template <class Batch>
class BatchRelay {
 public:
  // `consume` runs on the relay's thread, or on the caller's when no thread
  // can be started: slower, but everything is still consumed.
  explicit BatchRelay(std::function<void(Batch&)> consume, int batches = 4)
      : consume_(std::move(consume)), free_(static_cast<std::size_t>(batches > 1 ? batches - 1 : 1)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      direct_ = true;
    }
  }
  // Finishes, dropping what the consumer threw: call finish() to hear of it.
  ~BatchRelay() {
    try {
      finish();
    } catch (...) {
      // Only finish() reports what the consumer threw.
    }
  }
  BatchRelay(const BatchRelay&) = delete;
  BatchRelay& operator=(const BatchRelay&) = delete;

  // The batch being filled.
  Batch& filling() { return filling_; }

  // Gives the filled batch to the consumer and makes an emptied one the
  // batch being filled, waiting for one when all are taken. Once the
  // consumer has thrown, batches are emptied without being consumed.
  void hand_over() {
    if (direct_) {
      if (!error_) consume_or_fail(filling_);
      filling_.clear();
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!failed_) {
      full_.push_back(std::move(filling_));
      changed_.notify_all();
      changed_.wait(lock, [this] { return !free_.empty() || failed_; });
    }
    if (failed_) {
      filling_.clear();
      return;
    }
    filling_ = std::move(free_.back());
    free_.pop_back();
  }

  // Hands over what is left, returns once the consumer has had every batch,
  // and throws what the consumer threw (once).
  void finish() {
    if (direct_) {
      if (!filling_.empty()) hand_over();
    } else if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_ && !filling_.empty()) full_.push_back(std::move(filling_));
        finished_ = true;
      }
      changed_.notify_all();
      thread_.join();
    }
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  bool consume_or_fail(Batch& batch) {
    try {
      consume_(batch);
      return true;
    } catch (...) {
      error_ = std::current_exception();
      return false;
    }
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !full_.empty() || finished_; });
      if (full_.empty()) return;
      Batch batch = std::move(full_.front());
      full_.pop_front();
      lock.unlock();
      const bool consumed = consume_or_fail(batch);
      batch.clear();
      lock.lock();
      if (!consumed) {
        failed_ = true;
        full_.clear();
        changed_.notify_all();
        return;
      }
      free_.push_back(std::move(batch));
      changed_.notify_all();
    }
  }

  std::function<void(Batch&)> consume_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> free_;  // emptied, for the producer to fill
  std::deque<Batch> full_;   // filled, in order, for the consumer
  Batch filling_;
  bool direct_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::exception_ptr error_;  // written by the consumer's thread before failed_, read after the join
  std::thread thread_;
};

}  // namespace trelm
