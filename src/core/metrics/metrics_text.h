// Writes metrics in the Prometheus text exposition format (version 0.0.4): a HELP and a TYPE
// line per family, then its samples, label values escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/metrics/metric_types.h"

namespace mox {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

class MetricsText {
public:
    // Starts a family: type is "counter", "gauge" or "histogram". Call once per name, before
    // its samples.
    void Family(const std::string& name, const char* type, const std::string& help);
    // One sample of the current family (counters and gauges).
    void Sample(const std::string& name, double value, const MetricLabels& labels = {});
    // The _bucket, _sum and _count samples of a duration histogram.
    void Histogram(const std::string& name, const DurationHistogram& h, const MetricLabels& labels = {});

    const std::string& Text() const { return out_; }

private:
    void Line(const std::string& name, const MetricLabels& labels, double value);
    std::string out_;
};

// The content type of the text format.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace mox
