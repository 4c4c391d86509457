/*
 * Builds the metrics page afresh for each request from counters the server keeps as it works.
 * MetricsPage hands one MetricsText through the link, queue, report, request and wallboard
 * sections, and the order of those calls is the order on the page. In each section a Family call
 * comes before the samples of that name, so that the help and type lines stand above the values.
 * The figures are read one after another under no common lock, so two of them can differ by what
 * happened between the reads.
 */
#include "app/console/console_metrics.h"

#include "app/console/console_state.h"
#include "app/server.h"
#include "core/metrics/metrics_text.h"
#include "requests/request_names.h"

namespace mox {

namespace {

// The two overloads let the sections read either kind of counter in the same way. A double holds
// whole numbers exactly up to 2^53; a count beyond that would be rounded.
double Value(const MetricCounter& c) { return static_cast<double>(c.Get()); }
double Value(const StripedCounter& c) { return static_cast<double>(c.Get()); }

void LinkMetrics(MetricsText& m, Server& s) {
    const LinkState& link = s.link;
    m.Family("moxserver_records_received_total", "counter", "Records read from the CC.");
    m.Sample("moxserver_records_received_total", static_cast<double>(link.recordsReceived.load()));
    m.Family("moxserver_records_acknowledged_total", "counter", "Acknowledgements sent to the CC.");
    m.Sample("moxserver_records_acknowledged_total", Value(link.recordsAcknowledged));
    m.Family("moxserver_ack_latency_seconds", "histogram",
             "Time from reading a record to sending its acknowledgement (the journal flush included).");
    m.Histogram("moxserver_ack_latency_seconds", link.ackLatency);
    m.Family("moxserver_link_up", "gauge", "1 while the CC link is up.");
    // The link's state is worked out at the moment of the scrape, so a link that dropped and came
    // back between two scrapes still shows 1.
    m.Sample("moxserver_link_up", IsLinkUp(link) ? 1 : 0);
    m.Family("moxserver_heartbeats_missed_total", "counter",
             "Times the watchdog found 60 seconds without a heartbeat from the CC and probed the link.");
    m.Sample("moxserver_heartbeats_missed_total", Value(link.heartbeatsMissed));
}

void QueueMetrics(MetricsText& m, Server& s) {
    m.Family("moxserver_pending_queue_records", "gauge", "Records waiting in the pending queue for the drain.");
    m.Sample("moxserver_pending_queue_records", static_cast<double>(QueueCount(s.queue)));
    m.Family("moxserver_drain_seconds", "histogram", "Time of each drain pass that took records.");
    m.Histogram("moxserver_drain_seconds", s.consoleFigures.drainTime);
    m.Family("moxserver_journal_bytes", "gauge", "Size of pending.journal as far as it is flushed.");
    m.Sample("moxserver_journal_bytes", static_cast<double>(JournalBytes(s.journal)));
}

void ReportMetrics(MetricsText& m, Server& s) {
    // The table holds pointers, so each sample reads the report file's own counter; the text
    // beside it becomes the "kind" label.
    const std::pair<const char*, const ReportFile*> files[] = {
        {"hourly", &s.reports.hourly}, {"daily", &s.reports.daily}, {"weekly", &s.reports.weekly}, {"monthly", &s.reports.monthly}};
    m.Family("moxserver_report_records_written_total", "counter", "Records whose writes a report file committed, per file kind.");
    // The table is walked once per family, not once in all, because the text format wants all
    // samples of a metric together in one group.
    for (const auto& [kind, f] : files) m.Sample("moxserver_report_records_written_total", Value(f->recordsWritten), {{"kind", kind}});
    m.Family("moxserver_report_records_failed_total", "counter",
             "Records whose writes a report file lost (the record or the commit failed), per file kind.");
    for (const auto& [kind, f] : files) m.Sample("moxserver_report_records_failed_total", Value(f->recordsFailed), {{"kind", kind}});
}

void RequestMetrics(MetricsText& m, Server& s) {
    // Before the request service's context is made, every count is 0.
    static const RequestContext::Counts kNone{};
    // Falling back to kNone keeps the request series on the page from the first scrape, at 0,
    // instead of letting them appear later.
    const RequestContext::Counts& counts = s.requestContext ? s.requestContext->counts : kNone;
    m.Family("moxserver_requests_total", "counter", "Requests served by the request service, per request ID.");
    // The ID is itself the index into both kRequestNames and perId, so both must reach
    // kRequestCount. ID 0 gets no sample, nor does an ID with an empty name.
    for (uint32_t id = 1; id < kRequestCount; ++id) {
        if (kRequestNames[id].empty()) continue;
        m.Sample("moxserver_requests_total", Value(counts.perId[id]),
                 {{"id", std::to_string(id)}, {"name", std::string(kRequestNames[id])}});
    }
    m.Family("moxserver_request_errors_total", "counter",
             "Requests answered with an error: an unknown ID, a short request or a failed operation.");
    m.Sample("moxserver_request_errors_total", Value(counts.errors));
}

void WallboardMetrics(MetricsText& m, Server& s) {
    const WallboardDelivery& d = s.wallboardDelivery;
    m.Family("moxserver_wallboard_packets_sent_total", "counter", "Display packets sent to each IP wallboard.");
    // Boards are counted from 0 in the arrays and from 1 in the labels: packetsSent[0] is shown as
    // board "1".
    for (int b = 0; b < kDeliveryBoards; ++b)
        m.Sample("moxserver_wallboard_packets_sent_total", Value(d.packetsSent[b]), {{"board", std::to_string(b + 1)}});
    m.Family("moxserver_wallboard_packets_failed_total", "counter",
             "Display packets that could not be delivered to each IP wallboard (socket, connect or send failed).");
    for (int b = 0; b < kDeliveryBoards; ++b)
        m.Sample("moxserver_wallboard_packets_failed_total", Value(d.packetsFailed[b]), {{"board", std::to_string(b + 1)}});
}

}  // namespace

std::string MetricsPage(Server& server) {
    MetricsText m;
    m.Family("moxserver_build_info", "gauge", "The server's version, as a label; always 1.");
    // A sample's value can only be a number, so the version travels in a label and the value stays
    // constant.
    m.Sample("moxserver_build_info", 1, {{"version", kServerVersion}});
    LinkMetrics(m, server);
    QueueMetrics(m, server);
    ReportMetrics(m, server);
    RequestMetrics(m, server);
    WallboardMetrics(m, server);
    return m.Text();
}

void RegisterMetricsRoute(Console& c) {
    // The handler keeps a reference to the console, which must therefore outlive the requests.
    // With "no-store" no cache can answer a scrape with old figures.
    c.http.Get("/metrics", [&c](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(MetricsPage(c.server), kMetricsContentType);
    });
}

}  // namespace mox
