// driver.h - the program's main sequence.
//
// The cli/ folder turns the user's command line into a run or a check: main,
// this driver, the options and their parser, the program's arguments, the names
// of a -files: list. It is the only folder that reads the options record.
#ifndef HSUM_CLI_DRIVER_H_
#define HSUM_CLI_DRIVER_H_

namespace hsum {

// Runs hsum on the process's arguments and returns the exit code: 0 after a
// run and after a check that passed; 1 after the usage text, for arguments it
// cannot use, after a run in which a target named nothing, a file could not
// be opened or read or a folder could not be searched, after a check that did
// not pass, when the reader of the output went away, and when an error ended
// the program (reported on the standard error stream).
int RunProgram(int argc, char** argv);

}  // namespace hsum

#endif  // HSUM_CLI_DRIVER_H_
