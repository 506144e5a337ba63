// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace zel {

struct LaunchOptions {
    // Wait without limit until the started program has ended (not in the shell case).
    bool waitForExit = false;
    // "Open" the program the way the desktop would: an executable file is started with the
    // arguments; anything else (a document, a folder, an address) is handed to xdg-open.
    bool useShell = false;
    // Wait until the program has started. The start itself already ends there: the call
    // returns only once the child runs the new program (or failed to), so nothing is added.
    bool waitForIdle = false;
    // `program` is the file started and `arguments` alone is the new process's command line.
    bool separatePaths = false;
};

// Starts a program; returns true when it was started. Never runs a shell on the arguments: a
// command-line string becomes the argument vector by the Windows rules
// (platform::splitCommandLine), so configurations written for Windows keep their meaning.
//
// Without useShell:
// - separatePaths false: the command line is "\"program\" arguments"; its first argument is
//   the file started (looked up on PATH when it holds no "/") and the whole split is the argv.
// - separatePaths true: `program` is the file started (as it stands, no PATH search) and the
//   split of `arguments` is the whole argv, argv[0] included: the first word of `arguments`
//   becomes the new process's name for itself, not one of its arguments. With empty
//   `arguments` the argv is just the program.
// - waitForExit waits for the child to end; otherwise the child is reaped in the background,
//   so that it never stays a zombie.
// With useShell: a program naming an executable regular file (a name without "/" is looked up
// on PATH) is started with the split of "\"program\" arguments"; anything else becomes the one
// argument of xdg-open (found on PATH). Nothing is waited for.
//
// The child inherits no descriptor other than 0, 1 and 2, starts with every signal at its
// default disposition and an empty signal mask, and gets our environment and working folder.
// Returns false when the file is missing or cannot be executed (or xdg-open is missing).
// Any thread.
bool LaunchProgram(
    const std::string &program, const std::string &arguments, const LaunchOptions &options);

struct ForegroundRun {
    bool started = false; // the program ran (false: missing or not executable)
    int status = 0; // its wait status, as waitpid reports it
    int stopSignal = 0; // a termination signal we got while it ran (and passed on), else 0
};

// Runs argv (argv[0] looked up on PATH when it holds no "/") with the settings of
// LaunchProgram and waits until it has ended. Meanwhile the termination signals this process
// gets (SIGTERM, SIGINT, SIGHUP) are passed on instead of ending us, so that a service manager
// stopping us stops the program too; the caller learns of the first through stopSignal.
// A signal goes to the program's own child processes that run the file stopFirst (a session
// the program hosts, such as a compositor's client: a compositor that is stopped itself drops
// its clients' connections before they can end cleanly); the program itself gets it when
// stopFirst is empty, no such child runs, a second signal arrives, or it is still running 15
// seconds later. Uses platform::StopSignalPipe: one at a time per process, and none may exist
// meanwhile; the calling thread only.
ForegroundRun RunInForeground(
    const std::vector<std::string> &argv, const std::string &stopFirst = std::string());

} // namespace zel
