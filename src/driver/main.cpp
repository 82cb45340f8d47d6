#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    tolmex::prepareProcess();
    return tolmex::runTolmex(std::vector<std::string>(argv + 1, argv + argc),
                             std::min(tolmex::kStreamBufferSize, tolmex::largestStreamBuffer()));
}
