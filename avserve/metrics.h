// Counters for /metrics in the Prometheus text format. Used from the network
// thread only, so nothing here locks.
#ifndef AVSERVE_METRICS_H_
#define AVSERVE_METRICS_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace avserve {

class Metrics {
 public:
  // `path` is one of the service's routes or "other", so the label set stays
  // small whatever clients ask for.
  void CountRequest(const std::string& path, unsigned status) { ++requests_[{path, status}]; }
  void ObserveRender(double seconds);
  void AddInFlight(int delta) { in_flight_ += delta; }
  void CountReload(bool ok) { ++(ok ? reloads_ok_ : reloads_failed_); }
  std::string Text() const;

 private:
  // Upper bounds of the render-time buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02,
                                                      0.05,   0.1,   0.2,   0.5,   1,    2};
  std::map<std::pair<std::string, unsigned>, std::uint64_t> requests_;
  std::array<std::uint64_t, kBuckets.size()> bucket_counts_{};
  std::uint64_t render_count_ = 0;
  double render_sum_ = 0;
  std::int64_t in_flight_ = 0;
  std::uint64_t reloads_ok_ = 0;
  std::uint64_t reloads_failed_ = 0;
};

}  // namespace avserve

#endif  // AVSERVE_METRICS_H_
