#include "detect/visit_relay.hpp"

namespace trelm {
namespace {

// A batch is handed over at this many visits or this many bytes of hosts:
// with the relay's four batches, it holds under 2 MiB however long the
// history (and only a host longer than the bound adds its own length).
constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kBatchHostBytes = 256 * 1024;

}  // namespace

VisitRelay::VisitRelay(VisitSink& sink)
    : sink_(sink), relay_([this](Batch& batch) {
        for (const Row& row : batch.rows) {
          sink_.visit(row.time, row.duration, std::string_view(batch.hosts.data() + row.host_at, row.host_bytes));
        }
      }) {}

void VisitRelay::visit(double time, double duration, std::string_view host) {
  Batch& batch = relay_.filling();
  batch.rows.push_back(
      Row{time, duration, static_cast<std::uint32_t>(batch.hosts.size()), static_cast<std::uint32_t>(host.size())});
  batch.hosts.append(host);
  if (batch.rows.size() == kBatchRows || batch.hosts.size() >= kBatchHostBytes) relay_.hand_over();
}

}  // namespace trelm
