#!/usr/bin/python3
"""GET /metrics of a running server, parsed with the Prometheus text parser (a malformed line
fails), and its figures moving with a simulated CC's calls and with moxctl's requests.

    metrics_test.py MOXSERVER MOXCTL CCSIM
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

moxserver, moxctl, ccsim = (os.path.abspath(p) for p in sys.argv[1:4])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, tries=400):
    for _ in range(tries):
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("gave up waiting for " + what)


def scrape(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=10) as r:
        assert r.status == 200, r.status
        assert r.headers["Content-Type"].startswith("text/plain; version=0.0.4"), r.headers["Content-Type"]
        text = r.read().decode("utf-8")
    samples = {}
    families = {}
    for family in text_string_to_metric_families(text):
        families[family.name] = family.type
        for s in family.samples:
            samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
    return samples, families


def value(samples, name, **labels):
    return samples[(name, tuple(sorted(labels.items())))]


with tempfile.TemporaryDirectory() as work:
    subprocess.run([moxctl, "config", "init", "--dir", work, "--demo"], check=True, stdout=subprocess.DEVNULL)
    mox_port = free_port()
    with open(os.path.join(work, "moxserver.ini"), "w") as f:
        f.write(f"[Settings]\nCS Port=0\nMOX Port={mox_port}\nConsole Port=0\n")
    out_path = os.path.join(work, "out.log")
    with open(out_path, "w") as out:
        server = subprocess.Popen([moxserver], cwd=work, stdout=out, stderr=subprocess.STDOUT)
    try:
        def logged(pattern):
            m = re.search(pattern, open(out_path).read())
            return m.group(1) if m else None
        console = wait_for("the console", lambda: logged(r"Operator console: http://127\.0\.0\.1:(\d+)/"))
        cs_port = wait_for("the CS port", lambda: logged(r"Port Number: (\d+)"))

        before, families = scrape(console)
        for name, kind in [("moxserver_records_received", "counter"), ("moxserver_records_acknowledged", "counter"),
                           ("moxserver_ack_latency_seconds", "histogram"), ("moxserver_link_up", "gauge"),
                           ("moxserver_heartbeats_missed", "counter"), ("moxserver_pending_queue_records", "gauge"),
                           ("moxserver_drain_seconds", "histogram"), ("moxserver_report_records_written", "counter"),
                           ("moxserver_report_records_failed", "counter"), ("moxserver_journal_bytes", "gauge"),
                           ("moxserver_requests", "counter"), ("moxserver_request_errors", "counter"),
                           ("moxserver_wallboard_packets_sent", "counter"), ("moxserver_wallboard_packets_failed", "counter"),
                           ("moxserver_build_info", "gauge")]:
            assert families.get(name) == kind, (name, families.get(name))
        assert value(before, "moxserver_build_info", version="2.5.060") == 1
        assert value(before, "moxserver_link_up") == 0
        assert value(before, "moxserver_records_received_total") == 0
        for board in range(1, 17):
            value(before, "moxserver_wallboard_packets_sent_total", board=str(board))

        # Seconds of busy calls from the simulated CC, acknowledged and drained.
        subprocess.run([ccsim, "--port", cs_port, "--heartbeat", "1", "--config", os.path.join(work, "ACDConfig.mdb"),
                        "--ack-wait", "5", "generate", "--duration", "3", "--call-rate", "1200", "--talk", "1",
                        "--wrap", "0.2", "--ring", "0.2", "--patience", "2"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        # An unknown request ID, and a group's figures.
        subprocess.run([moxctl, "--port", str(mox_port), "request", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([moxctl, "--port", str(mox_port), "request", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def drained():
            s, _ = scrape(console)
            return s if value(s, "moxserver_report_records_written_total", kind="hourly") > 0 \
                and value(s, "moxserver_pending_queue_records") == 0 else None
        after = wait_for("the drain to write the report files", drained)

        received = value(after, "moxserver_records_received_total")
        acked = value(after, "moxserver_records_acknowledged_total")
        assert received > 0, received
        assert 0 < acked <= received, (acked, received)
        assert value(after, "moxserver_ack_latency_seconds_count") == acked
        assert value(after, "moxserver_ack_latency_seconds_bucket", le="+Inf") == acked
        assert value(after, "moxserver_drain_seconds_count") > 0
        assert value(after, "moxserver_report_records_written_total", kind="daily") > 0
        assert value(after, "moxserver_report_records_failed_total", kind="hourly") == 0
        assert value(after, "moxserver_journal_bytes") > 0
        assert value(after, "moxserver_request_errors_total") >= 1
        id1 = [v for (name, labels), v in after.items() if name == "moxserver_requests_total" and ("id", "1") in labels]
        assert id1 == [1], id1
        print(f"metrics: {received:.0f} records received, {acked:.0f} acknowledged, "
              f"{value(after, 'moxserver_report_records_written_total', kind='hourly'):.0f} written to the hourly file")
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=60)
