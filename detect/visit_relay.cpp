#include "detect/visit_relay.hpp"

#include <system_error>
#include <utility>

namespace trelm {
namespace {

// A batch is handed over at this many visits or this many bytes of hosts,
// and at most this many batches exist: the relay holds well under a
// megabyte, however long the history or its hosts.
constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kBatchHostBytes = 256 * 1024;
constexpr int kBatches = 4;

}  // namespace

VisitRelay::VisitRelay(VisitSink& sink) : sink_(sink) {
  filling_.rows.reserve(kBatchRows);
  free_.resize(kBatches - 1);
  for (Batch& batch : free_) batch.rows.reserve(kBatchRows);
  try {
    thread_ = std::thread([this] { relay(); });
  } catch (const std::system_error&) {
    direct_ = true;  // slower, but the visits are still matched
  }
}

VisitRelay::~VisitRelay() {
  try {
    finish();
  } catch (...) {
    // Only finish() reports what the sink threw.
  }
}

void VisitRelay::visit(double time, double duration, std::string_view host) {
  if (direct_) {
    sink_.visit(time, duration, host);
    return;
  }
  filling_.rows.push_back(
      Row{time, duration, static_cast<std::uint32_t>(filling_.hosts.size()), static_cast<std::uint32_t>(host.size())});
  filling_.hosts.append(host);
  if (filling_.rows.size() == kBatchRows || filling_.hosts.size() >= kBatchHostBytes) hand_over();
}

void VisitRelay::hand_over() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!failed_) {
    full_.push_back(std::move(filling_));
    changed_.notify_all();
    changed_.wait(lock, [this] { return !free_.empty() || failed_; });
  }
  if (failed_) {
    // The sink has stopped: what comes now is dropped.
    filling_.rows.clear();
    filling_.hosts.clear();
    return;
  }
  filling_ = std::move(free_.back());
  free_.pop_back();
}

void VisitRelay::relay() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_.empty() || finished_; });
    if (full_.empty()) return;
    Batch batch = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    try {
      for (const Row& row : batch.rows) {
        sink_.visit(row.time, row.duration, std::string_view(batch.hosts.data() + row.host_at, row.host_bytes));
      }
    } catch (...) {
      lock.lock();
      error_ = std::current_exception();
      failed_ = true;
      full_.clear();
      changed_.notify_all();
      return;
    }
    batch.rows.clear();
    batch.hosts.clear();
    lock.lock();
    free_.push_back(std::move(batch));
    changed_.notify_all();
  }
}

void VisitRelay::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failed_ && !filling_.rows.empty()) full_.push_back(std::move(filling_));
      finished_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace trelm
