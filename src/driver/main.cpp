/*
 * Prepares the process, then runs the program with read and write buffers no larger than the
 * system's stream buffers may be, returning its status.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    tolmex::prepareProcess();
    const std::size_t largest = tolmex::largestStreamBuffer();
    const tolmex::BufferSizes sizes{std::min(tolmex::kRunBuffers.read, largest), std::min(tolmex::kRunBuffers.write, largest),
                                    tolmex::kRunBuffers.spare};
    return tolmex::runTolmex(tolmex::programArguments(argc, argv), sizes);
}
