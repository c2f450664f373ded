#include "detect/visit_relay.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace trelm {
namespace {

struct Recorded {
  double time;
  double duration;
  std::string host;
  bool operator==(const Recorded&) const = default;
};

class Recorder final : public VisitSink {
 public:
  explicit Recorder(std::size_t fail_at = SIZE_MAX) : fail_at_(fail_at) {}
  void visit(double time, double duration, std::string_view host) override {
    if (visits.size() == fail_at_) throw std::runtime_error("the sink gave up");
    visits.push_back({time, duration, std::string(host)});
  }
  std::vector<Recorded> visits;

 private:
  std::size_t fail_at_;
};

// Visits around the relay's batch sizes: none, one, just under and over a
// batch of rows, many batches, and hosts long enough that their bytes fill
// a batch before its rows do.
std::vector<Recorded> visits_of(std::size_t count, std::size_t host_bytes) {
  std::vector<Recorded> visits;
  for (std::size_t i = 0; i < count; ++i) {
    std::string host = "h" + std::to_string(i % 977) + ".example";
    if (host.size() < host_bytes) host.append(host_bytes - host.size(), 'x');
    visits.push_back({1.7e9 + static_cast<double>(i) * 0.25, static_cast<double>(i % 60), host});
  }
  return visits;
}

TEST(VisitRelay, GivesTheSinkEveryVisitInTheOrderTheyCame) {
  struct Case {
    std::size_t count;
    std::size_t host_bytes;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {4095, 0}, {4096, 0}, {4097, 0}, {50000, 0}, {3000, 1000}, {70, 100000}};
  for (const Case& c : cases) {
    const std::vector<Recorded> sent = visits_of(c.count, c.host_bytes);
    Recorder recorder;
    VisitRelay relay(recorder);
    for (const Recorded& visit : sent) relay.visit(visit.time, visit.duration, visit.host);
    relay.finish();
    EXPECT_EQ(recorder.visits, sent) << c.count << " visits, hosts of " << c.host_bytes << " bytes";
  }
}

TEST(VisitRelay, WhatTheSinkThrowsComesBackFromFinishAndTheRestIsDropped) {
  for (std::size_t fail_at : {0u, 10u, 4096u, 20000u}) {
    const std::vector<Recorded> sent = visits_of(30000, 0);
    Recorder recorder(fail_at);
    VisitRelay relay(recorder);
    for (const Recorded& visit : sent) relay.visit(visit.time, visit.duration, visit.host);
    EXPECT_THROW(
        try { relay.finish(); } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "the sink gave up");
          throw;
        },
        std::runtime_error)
        << fail_at;
    EXPECT_EQ(recorder.visits, std::vector<Recorded>(sent.begin(), sent.begin() + static_cast<long>(fail_at)))
        << fail_at;
    EXPECT_NO_THROW(relay.finish()) << "told once";
  }
}

}  // namespace
}  // namespace trelm
