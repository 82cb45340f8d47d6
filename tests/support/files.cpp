#include "support/files.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace tolmex::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> made{0};
    std::random_device entropy;
    path_ = fs::temp_directory_path() /
            ("tolmex-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + "-" + std::to_string(entropy()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tolmex::test
