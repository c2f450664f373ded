// Hands a history's visits to a sink on a thread of its own, in the order they
// come: SQLite steps through the rows on the reader's thread while the sink
// matches the visits before them, and neither waits for the other's work.
// The visits go over in batches, with their hosts copied, since a host is
// valid only during its call. One relay per file; used by one reading thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "detect/history.hpp"

namespace trelm {

class VisitRelay final : public VisitSink {
 public:
  explicit VisitRelay(VisitSink& sink);
  // Finishes, dropping what the sink threw: call finish() to hear of it.
  ~VisitRelay();
  VisitRelay(const VisitRelay&) = delete;
  VisitRelay& operator=(const VisitRelay&) = delete;

  void visit(double time, double duration, std::string_view host) override;

  // Returns once the sink has had every visit, and throws what the sink
  // threw; the visits after that one were not given to it.
  void finish();

 private:
  struct Row {
    double time;
    double duration;
    std::uint32_t host_at;
    std::uint32_t host_bytes;
  };
  struct Batch {
    std::vector<Row> rows;
    std::string hosts;
  };

  void hand_over();
  void relay();

  VisitSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> free_;  // emptied batches, for the reader to fill
  std::deque<Batch> full_;   // filled, in order, for the relay thread
  Batch filling_;
  bool direct_ = false;  // no thread could be started: the sink is called here
  bool finished_ = false;
  bool failed_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace trelm
