// driver.h - the program's main sequence.
#ifndef HSUM_APP_DRIVER_H_
#define HSUM_APP_DRIVER_H_

#include <memory>

#include "app/runstate.h"
#include "streams/stream.h"

namespace hsum {

// Runs hsum on the process's arguments and returns the exit code: 0 after a
// run, 1 after the usage text, after a run in which a file could not be
// opened or read, and when an error ended the program (reported on the
// standard error stream).
int RunProgram(int argc, char** argv);

// Hashes the file named by state.CurrentPath, already open as file: prints its
// "Reading file: " and "MD5: " lines, adds it to the totals and enters it in the
// sum list. A file that delivers fewer bytes than its size (shortened while it
// is hashed, or a read error) gets the line "Error reading file: " instead,
// adds nothing to the totals and counts as failed. Bytes beyond the size it had
// when hashing began are not hashed.
void HashOpenedFile(RunState& state, std::unique_ptr<TStream> file);

// Hashes every entry of state.FileList in turn, as HashOpenedFile does, with
// "Error opening file: " for a file that does not open; the list file itself
// is passed over.
void HashFileList(RunState& state);

// HashFileList with workers threads hashing the files ahead of this one, which
// prints exactly the lines HashFileList prints, in the same order, saves the
// sum list and shows the progress of the file it waits for. TotalMs is the
// time of the whole list, not the sum of the files' times.
void HashFileListWithWorkers(RunState& state, int workers);

// Prints the total line: the bytes of every file hashed and their rate over
// the time spent reading and hashing them; stores the rate in state.Rate.
void WriteTotalLine(RunState& state);

}  // namespace hsum

#endif  // HSUM_APP_DRIVER_H_
