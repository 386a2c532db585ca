/*
 * Hands the arguments after the program name to runPurgeHelper.
 */
#include <string>
#include <vector>

#include "PurgeRun.h"

int main(int argc, char** argv) { return vci::runPurgeHelper(std::vector<std::string>(argv + 1, argv + argc)); }
