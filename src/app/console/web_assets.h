// The console's page files (web/), compiled into the server at build time.
#pragma once

#include <string_view>

namespace mox {

struct WebAsset {
    std::string_view path;          // "/index.html"
    std::string_view contentType;
    std::string_view body;
};

// The file served at `path`; nullptr when there is none.
const WebAsset* FindWebAsset(std::string_view path);

}  // namespace mox
