// driver.h - the program's main sequence.
#ifndef HSUM_APP_DRIVER_H_
#define HSUM_APP_DRIVER_H_

#include "app/runstate.h"

namespace hsum {

// Runs hsum on the process's arguments and returns the exit code: 0 after a
// run and after a check that passed; 1 after the usage text, for arguments it
// cannot use, after a run in which a target named nothing, a file could not
// be opened or read or a folder could not be searched, after a check that did
// not pass, when the reader of the output went away, and when an error ended
// the program (reported on the standard error stream).
int RunProgram(int argc, char** argv);

// Takes the list file itself out of state.FileList and hashes every other
// entry in turn, printing each file's lines and sum (with PlainOutput, its
// md5sum-format line alone) and entering it in the sum list; with workers > 1
// that many threads hash ahead of the one that prints, and the lines, their
// order and the list stay the same.
void HashFileList(RunState& state, int workers);

}  // namespace hsum

#endif  // HSUM_APP_DRIVER_H_
