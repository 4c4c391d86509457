// The console's JSON replies and the reading of its JSON request bodies.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mox {

// A JSON reply that no cache keeps.
inline void Reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

// An error reply: {"error": text}.
inline void Refuse(httplib::Response& res, int status, const std::string& text) {
    Reply(res, status, nlohmann::json{{"error", text}});
}

// The JSON object of a request body; nullopt (and the error replied) when it is none.
inline std::optional<nlohmann::json> BodyObject(const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        Refuse(res, 400, "The request body must be a JSON object.");
        return std::nullopt;
    }
    return body;
}

}  // namespace mox
