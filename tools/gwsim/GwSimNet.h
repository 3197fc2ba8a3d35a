#pragma once
// The simulator's listening sockets: loopback only.

namespace gwsim {

// A socket listening on 127.0.0.1 at port (0: a free one, written back),
// or -1 with errno telling why.
int ListenLoopback(int& port, int backlog);

} // namespace gwsim
