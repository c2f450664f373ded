// Hands a history's visits to a sink on a thread of its own, in the order they
// come: SQLite steps through the rows on the reader's thread while the sink
// matches the visits before them. The visits go over in batches, with their
// hosts copied, since a host is valid only during its call. One relay per
// file; used by one reading thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_relay.hpp"
#include "detect/history.hpp"

namespace trelm {

class VisitRelay final : public VisitSink {
 public:
  explicit VisitRelay(VisitSink& sink);

  void visit(double time, double duration, std::string_view host) override;

  // Returns once the sink has had every visit, and throws what the sink
  // threw; the visits after that one were not given to it.
  void finish() { relay_.finish(); }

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
    void clear() {
      rows.clear();
      hosts.clear();
    }
    bool empty() const { return rows.empty(); }
  };

  VisitSink& sink_;
  BatchRelay<Batch> relay_;
};

}  // namespace trelm
