/*
 * Prepares the process before the viewer runs; runView's result becomes the exit status.
 */
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/terminal.hpp"
#include "view/view_run.hpp"

int main(int argc, char** argv) {
    tolmex::prepareProcess();
    return tolmex::view::runView(tolmex::programArguments(argc, argv));
}
