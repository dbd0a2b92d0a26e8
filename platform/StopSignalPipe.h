// SIGTERM and SIGINT (a logout, Ctrl+C in a terminal) as bytes on a pipe:
// the handler only writes 's' to the pipe, so whoever reads its other end
// stops the work outside the signal. A second signal ends the process at
// once, with its private temporary folder removed first. One pipe per
// process; install and remove it on one thread.
#pragma once

// Makes the pipe and installs the handlers; returns the end to read, or -1
// when the pipe could not be made or one is installed already. With
// `nonBlockingRead` a read of the empty pipe returns at once.
int InstallStopSignalPipe(bool nonBlockingRead);

// Restores the signals' default handling and closes the pipe.
void RemoveStopSignalPipe();

// Writes `byte` to the pipe, as the handler writes 's': wakes a reader that
// waits for a signal that may never come.
void WakeStopSignalPipe(char byte);

// The signals caught since the pipe was installed.
int StopSignalCount();
