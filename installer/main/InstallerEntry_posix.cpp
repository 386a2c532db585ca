/*
 * Hands main's arguments to InstallerMain::run as a reader that widens them when called.
 */
#include "vci/installer/InstallerMain.h"
#include "vci/installer/StartUp.h"

int main(int argc, char** argv) {
    return vci::InstallerMain::run([argc, argv] { return vci::StartUp::widenArguments(argc, argv); });
}
