/*
 * Joins directory and file name: an empty directory yields the bare name, and a trailing slash is
 * not doubled.
 */
#include "config/config_files.h"

namespace mox {

std::string ConfigPath(const ConfigDatabases& config, const char* name) {
    if (config.dir.empty()) return name;
    if (config.dir.back() == '/') return config.dir + name;
    return config.dir + "/" + name;
}

}  // namespace mox
