/*
 * Answers report requests as JSON for the page or as a CSV download, both made from a table read
 * anew each time. ViewRequest turns the path and query into a ReportViewRequest or sends the
 * refusal itself; ServeView then reads the table and lets the path's suffix choose the form. The
 * JSON is cut at a row limit and converted to UTF-8, while the CSV is sent whole as Windows-1252.
 */
#include "app/console/console_reports.h"

#include <optional>

#include "app/console/console_reply.h"
#include "app/console/console_state.h"
#include "app/server.h"
#include "platform/cp1252.h"
#include "reports/report_views.h"

namespace mox {
namespace {

using json = nlohmann::json;

// A page shows at most this many rows of a view; its CSV has them all.
constexpr size_t kMaxShownRows = 5000;
// The refusal text in ViewRequest spells this limit out as "1 to 50", so the two must change
// together.
constexpr int kGroupCount = 50;

// The request's view, day and group; nullopt (and the refusal replied) when any is not valid.
std::optional<ReportViewRequest> ViewRequest(Console& c, const httplib::Request& req, httplib::Response& res) {
    ReportViewRequest r;
    auto view = ReportViewNamed(req.matches[1].str());
    if (!view) {
        Refuse(res, 404, "Unknown report; the reports are halfhours, groups, week, weekgroups, agents and abandoned.");
        return std::nullopt;
    }
    r.view = *view;
    // An absent parameter reads as an empty string, so "date=" and no date at all both mean today
    // by the server's clock.
    const std::string date = req.get_param_value("date");
    if (date.empty()) {
        r.day = DayOf(c.server.clock.NowSeconds());
    } else if (auto day = ParseReportDay(date)) {
        r.day = *day;
    } else {
        Refuse(res, 400, "date must be a day written YYYY-MM-DD.");
        return std::nullopt;
    }
    const std::string group = req.get_param_value("group");
    if (!group.empty()) {
        // Two digits at most keep std::stoi from throwing on text or on a number too large.
        // Anything else becomes -1 and fails the range test below: "07" gives 7, while "0", "51"
        // and "007" are refused.
        const bool digits = group.size() <= 2 && group.find_first_not_of("0123456789") == std::string::npos;
        r.group = digits ? std::stoi(group) : -1;
        if (r.group < 1 || r.group > kGroupCount) {
            Refuse(res, 400, "group must be a group number from 1 to 50, or left out for every group.");
            return std::nullopt;
        }
    }
    r.reportDir = c.reportDir;
    r.abandonedStore = c.abandonedStore;
    return r;
}

// A cell without a value becomes null, which the page can tell from an empty text.
json Utf8(const std::optional<std::string>& text) {
    return text ? json(Cp1252ToUtf8(*text)) : json(nullptr);
}

json TableJson(const ReportViewRequest& r, const TextTable& t) {
    json rows = json::array();
    for (size_t k = 0; k < t.rows.size() && k < kMaxShownRows; ++k) {
        json row = json::array();
        for (const auto& cell : t.rows[k]) row.push_back(Utf8(cell));
        rows.push_back(std::move(row));
    }
    json notes = json::array();
    for (const std::string& n : t.notes) notes.push_back(Cp1252ToUtf8(n));
    if (t.rows.size() > kMaxShownRows)
        notes.push_back("The page shows the first " + std::to_string(kMaxShownRows) + " of " +
                        std::to_string(t.rows.size()) + " rows; the CSV has them all.");
    json files = json::array();
    for (const std::string& f : t.files) files.push_back(Cp1252ToUtf8(f));
    // The week runs from its Sunday to the day six days later. The abandoned view's span ends on
    // the requested day instead: the 12th gives the 6th, seven days with both ends counted.
    const ReportDay sunday = WeekSunday(r.day);
    return json{{"view", ReportViewName(r.view)},
                {"day", DayText(r.day)},
                {"week", {{"from", DayText(sunday)}, {"to", DayText(AddDays(sunday, 6))}}},
                {"abandonedFrom", DayText(AddDays(r.day, -6))},
                {"group", r.group},
                {"columns", t.columns},
                {"rows", std::move(rows)},
                {"totalRows", t.rows.size()},
                {"notes", std::move(notes)},
                {"files", std::move(files)}};
}

void ServeView(Console& c, const httplib::Request& req, httplib::Response& res) {
    auto r = ViewRequest(c, req, res);
    if (!r) return;
    const TextTable table = ReadReportView(*r);
    // The second match is the optional ".csv"; its length is 0 when the path has no suffix.
    if (req.matches[2].length() == 0) {
        Reply(res, 200, TableJson(*r, table));
        return;
    }
    // The name is put together from the parsed view, day and group, not from the request's own
    // text, so no quote or line break from the query can get into the header. Group 7 adds
    // "-group7"; a group of 0 adds nothing.
    std::string name = std::string("moxserver-") + ReportViewName(r->view) + "-" + DayText(r->day);
    if (r->group) name += "-group" + std::to_string(r->group);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + ".csv\"");
    res.set_content(TableCsv(table), "text/csv; charset=windows-1252");
}

}  // namespace

void RegisterReportRoutes(Console& c) {
    // The pattern takes lower-case letters only, so "/api/reports/Week" does not reach ServeView
    // at all.
    c.http.Get(R"(/api/reports/([a-z]+)(\.csv)?)",
               [&c](const httplib::Request& req, httplib::Response& res) { ServeView(c, req, res); });
}

}  // namespace mox
