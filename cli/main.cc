// main.cc - hands the process over to the driver.
#include "cli/driver.h"

int main(int argc, char** argv) { return hsum::RunProgram(argc, argv); }
