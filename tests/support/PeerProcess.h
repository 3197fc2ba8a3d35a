#pragma once
// A peer process a test starts (a simulator, a scripted server) dies with
// the test process, also when the test aborts: an orphaned peer keeps the
// test's output open and ctest waits for it until its time-out.
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

// How long a peer may take to start and say where it listens. On a loaded
// machine the interpreter's start alone takes seconds; the wait ends as soon
// as the peer speaks.
inline constexpr int kPeerStartMs = 120000;

inline void DieWithTest(QProcess& peer)
{
    peer.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
