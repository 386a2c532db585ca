/*
 * Prints the machine identifier, or an empty line without one.
 */
#include <iostream>

#include "vespraconnector/uniquemachineid/UniqueMachineIdentifier.h"

int main() {
    std::cout << vespraconnector::uniquemachineid::getUniqueMachineIdentifier() << std::endl;
    return 0;
}
