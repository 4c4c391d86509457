/*
 * Gives each test a private directory whose random name mkdtemp picks, and deletes the tree when
 * the object goes.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mox::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable string.
    std::string tmpl = "/tmp/moxtest.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error_code remove_all reports failure without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::ofstream f(File(name), std::ios::binary);
    f << contents;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream f(File(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace mox::test
