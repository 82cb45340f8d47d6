// tolmex with other stream buffers, for the benchmark's comparison of buffer sizes.
// Usage: tolmex_sized SOURCE_BUFFER_BYTES TARGET_BUFFER_BYTES ARGUMENTS...
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    tolmex::prepareProcess();
    const tolmex::BufferSizes sizes{std::strtoull(argv[1], nullptr, 10), std::strtoull(argv[2], nullptr, 10), tolmex::kWriterSpareRoom};
    return tolmex::runTolmex(std::vector<std::string>(argv + 3, argv + argc), sizes);
}
