#include <string>
#include <vector>

#include "view/view_run.hpp"

int main(int argc, char** argv) { return tolmex::view::runView(std::vector<std::string>(argv + 1, argv + argc)); }
