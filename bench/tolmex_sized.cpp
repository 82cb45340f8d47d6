// tolmex with other stream buffers, for the benchmark's comparison of buffer sizes.
// Usage: tolmex_sized BUFFER_BYTES ARGUMENTS...
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    tolmex::prepareProcess();
    return tolmex::runTolmex(std::vector<std::string>(argv + 2, argv + argc), std::strtoull(argv[1], nullptr, 10));
}
