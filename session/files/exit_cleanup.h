// What is removed on every way out of the process that still runs code: a signal whose
// default action ends it (a kill, a closed terminal, a timer, a crash or an abort inside a
// library) and exit() called from anywhere. A program enters its working folder and its
// temporary files here while they exist. The handlers use only unlink and rmdir, which are
// safe in a signal handler, and then end the process by the same signal with its default
// action, so the exit status and any core dump are the signal's own. A signal whose action
// is not the default when the first path is entered (ignored under nohup, say) is left as
// it is.
#pragma once

#include <string>

namespace outfiles {

enum class Leftover {
    File,     // unlinked
    Tree,     // a folder removed with the files in it (a program's working folder), after every file
    Folder,   // removed once empty, after every file and tree
};

// Enters `path` and, with the first one, sets the handlers. Returns its place for forget,
// or -1 where it cannot be kept (the table is full, the path too long): such a path stays
// behind on those ways out.
int remember(const std::string& path, Leftover kind);
// The path at `place` is gone or kept on purpose; with the last one the handlers go.
void forget(int place);

// A write to a pipe whose reader has gone then fails with EPIPE, for the writer to report,
// instead of ending the process by SIGPIPE. Programs started later get SIGPIPE's default
// action again, as a caught signal's is reset at exec.
void failWritesToClosedPipes();

} // namespace outfiles
