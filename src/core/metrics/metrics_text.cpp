/*
 * Builds the metrics text by appending to one string, out_. Family writes the two header lines,
 * while Sample and Histogram both go through Line, which puts name, labels and number together.
 * Nothing records which family is open, so the caller has to keep samples behind their own header.
 */
#include "core/metrics/metrics_text.h"

#include <cmath>
#include <cstdio>

namespace mox {

namespace {

// Help text: backslash and newline escaped. Label values: backslash, quote and newline.
std::string Escape(const std::string& s, bool quote) {
    std::string out;
    out.reserve(s.size());
    // A single pass over the input keeps the added backslashes from being escaped again.
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (quote && c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string Number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    // Whole values below 1e15 print as plain digits, where %.9g would turn 1234567890 into
    // 1.23456789e+09; other values keep nine significant digits.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

}  // namespace

void MetricsText::Family(const std::string& name, const char* type, const std::string& help) {
    out_ += "# HELP " + name + " " + Escape(help, false) + "\n";
    out_ += "# TYPE " + name + " " + type + "\n";
}

void MetricsText::Line(const std::string& name, const MetricLabels& labels, double value) {
    out_ += name;
    if (!labels.empty()) {
        out_ += '{';
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i) out_ += ',';
            out_ += labels[i].first + "=\"" + Escape(labels[i].second, true) + "\"";
        }
        out_ += '}';
    }
    out_ += ' ' + Number(value) + '\n';
}

void MetricsText::Sample(const std::string& name, double value, const MetricLabels& labels) {
    Line(name, labels, value);
}

void MetricsText::Histogram(const std::string& name, const DurationHistogram& h, const MetricLabels& labels) {
    // Bucket counts of 2, 3 and 0 come out as 2, 5 and 5.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < h.buckets.size(); ++i) {
        cumulative += h.buckets[i].load(std::memory_order_relaxed);
        MetricLabels l = labels;
        l.emplace_back("le", i < kDurationBounds.size() ? Number(kDurationBounds[i]) : "+Inf");
        Line(name + "_bucket", l, static_cast<double>(cumulative));
    }
    // The sum is loaded apart from the buckets, so it can differ by observations still being
    // added; 1500000 microseconds print as 1.5.
    Line(name + "_sum", labels, static_cast<double>(h.sumMicros.load(std::memory_order_relaxed)) / 1e6);
    // The count is the last bucket's cumulative figure, so that the two never disagree.
    Line(name + "_count", labels, static_cast<double>(cumulative));
}

}  // namespace mox
