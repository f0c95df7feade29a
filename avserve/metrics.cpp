/*
 * Keeps the service's counters in plain fields and writes them out as Prometheus text. The inline
 * recorders and ObserveRender only add to the fields. Text reads them all and emits each metric
 * family with its HELP and TYPE lines, so a scrape sees totals since start.
 */
#include "metrics.h"

#include <cstdio>

namespace avserve {

void Metrics::ObserveRender(double seconds) {
  // Buckets are cumulative, as the histogram format requires. A 0.003 s render is counted in every
  // bucket from 0.005 up, and one over 2 s lands in none, so only the +Inf line counts it.
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) {
      ++bucket_counts_[i];
    }
  }
  ++render_count_;
  render_sum_ += seconds;
}

std::string Metrics::Text() const {
  std::string out;
  out +=
      "# HELP avserve_requests_total Requests answered, by route and status.\n"
      "# TYPE avserve_requests_total counter\n";
  // requests_ is an ordered map, so lines come sorted by path, then by status.
  for (const auto& [key, count] : requests_) {
    out += "avserve_requests_total{path=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  }
  out +=
      "# HELP avserve_render_seconds Time spent drawing and encoding one picture.\n"
      "# TYPE avserve_render_seconds histogram\n";
  char number[32];
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    std::snprintf(number, sizeof number, "%g", kBuckets[i]);
    out += std::string("avserve_render_seconds_bucket{le=\"") + number + "\"} " +
           std::to_string(bucket_counts_[i]) + "\n";
  }
  out += "avserve_render_seconds_bucket{le=\"+Inf\"} " + std::to_string(render_count_) + "\n";
  std::snprintf(number, sizeof number, "%.9g", render_sum_);
  out += std::string("avserve_render_seconds_sum ") + number + "\n";
  out += "avserve_render_seconds_count " + std::to_string(render_count_) + "\n";
  out +=
      "# HELP avserve_requests_in_flight Requests read and not yet fully answered.\n"
      "# TYPE avserve_requests_in_flight gauge\n"
      "avserve_requests_in_flight " +
      std::to_string(in_flight_) + "\n";
  out +=
      "# HELP avserve_art_reloads_total Art reloads on SIGHUP, by outcome.\n"
      "# TYPE avserve_art_reloads_total counter\n"
      "avserve_art_reloads_total{outcome=\"ok\"} " +
      std::to_string(reloads_ok_) +
      "\n"
      "avserve_art_reloads_total{outcome=\"failed\"} " +
      std::to_string(reloads_failed_) + "\n";
  return out;
}

}  // namespace avserve
