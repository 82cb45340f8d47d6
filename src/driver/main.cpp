#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    tolmex::prepareProcess();
    const std::size_t largest = tolmex::largestStreamBuffer();
    const tolmex::StreamSizes sizes{std::min(tolmex::kStreamSizes.source, largest), std::min(tolmex::kStreamSizes.target, largest)};
    return tolmex::runTolmex(tolmex::programArguments(argc, argv), sizes);
}
