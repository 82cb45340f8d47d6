/*
 * Prepares the process, then returns runView's result for the arguments after the program name.
 */
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "view/view_run.hpp"

int main(int argc, char** argv) {
    tolmex::prepareProcess();
    return tolmex::view::runView(std::vector<std::string>(argv + 1, argv + argc));
}
