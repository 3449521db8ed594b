/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "app/ProgramMain.h"

int main(int argc, char* argv[]) { return vorlane::runProgram(argc, argv); }
