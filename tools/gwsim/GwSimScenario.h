#pragma once
// Scenario files of the gateway simulator: one step a line, run in order.
//
//   # a comment; blank lines are skipped
//   accept [MS]        wait for the next connection (30000 ms); an earlier one is closed
//   send TEXT          write TEXT
//   frame TEXT         write STX TEXT ETX
//   fixed TXID [KEY=VALUE ...] [-- BODY]
//                      write STX, the 62-character header, BODY, ETX; keys:
//                      ap, req, branch, acc, pw, ret (the body length is counted)
//   fill N BYTE        write N copies of BYTE (one character or \xHH)
//   garbage N [SEED]   write N pseudo-random bytes, none of them STX or ETX
//   hold               keep the writes that follow ...
//   flush [N [MS]]     ... and write them as one, or in pieces of N bytes MS ms apart
//   split N MS         the next write goes out in pieces of N bytes, MS ms apart
//   wait MS            pause
//   await              wait for one line on standard input
//   expect N [MS]      wait until this connection has received N bytes (10000 ms)
//   deaf, hear         stop and resume reading
//   silent MS          neither read nor write for MS ms, then read again
//   drop               close the connection
//   reset              close the connection with a reset
//   refuse, listen     stop listening (connections are refused) and listen again
//   reject [N]         accept N connections (1) and reset each at once
//   echo TEXT          print TEXT on standard output
//   serve DIR [HELLO_MS]
//                      answer the session requests from the files of DIR
//                      (GwSimAnswers.h; relative to the scenario's folder),
//                      on every connection at once (a loader connects while
//                      the login link stays open), until standard input
//                      (a pipe) ends; prints "SERVED NNN" per answer and
//                      "UNANSWERED NNN" per request without one
//                      A proxy link (a connection that has sent a frame and
//                      is no loader) that has had nothing for HELLO_MS
//                      (10000; 0: never) gets STX "<hello />" ETX, as the
//                      gateway keeps an idle link alive ("IDLE HELLO n")
//                      Orders are answered as GwSimOrders.h says
//                      ("SERVED NNN", or "SILENT NNN" when a rule keeps quiet)
//                      and each "GetSeqNo" gets the next block of 1000
//                      order sequence numbers ("SERVED SEQ")
//   stream FILE [HELLO_MS [DROP_AFTER]]
//                      a report stream of the records of FILE (GwSimStreams.h):
//                      each new connection logs in (a fixed-form or an XML
//                      login frame is answered), asks for a line and gets the records
//                      after it, then HELLO every HELLO_MS (5000) while idle;
//                      with DROP_AFTER the first connection is closed once it
//                      has had that many records; until standard input ends
//   streams PORT_STK PORT_FTR PORT_EXFTR [HELLO_MS]
//                      listen for the stock, futures and foreign-futures
//                      report streams on their own ports (0: any free port;
//                      prints "STREAMS p1 p2 p3") while the steps after it
//                      run, each served as a stream step serves its file; the
//                      orders a later serve step accepts bring their
//                      acknowledgements and fills there (GwSimOrders.h)
//
// TEXT, BODY, VALUE and BYTE take the escapes \xHH \r \n \t \s (a blank) \\.
#include <optional>
#include <string>
#include <vector>

namespace gwsim {

// clang-format off
enum class Op {
    Accept, Write, Hold, Flush, Split, Wait, Await, Expect, Deaf, Hear, Silent,
    Drop, Reset, Refuse, Listen, Reject, Echo, Serve, Stream, Streams,
};
// clang-format on

struct Step {
    Op op = Op::Wait;
    int line = 0;
    std::string bytes; // what a write step writes; the text of echo
    long a = 0;        // first number: a count, bytes or ms
    long b = 0;        // second number
    long c = 0;        // third number
    long d = 0;        // fourth number
};

struct Scenario {
    std::vector<Step> steps;
    std::string error; // "line N: ..." when the text does not parse
};

Scenario ParseScenario(const std::string& text);

// The frame of a fixed step's text ("TXID [KEY=VALUE ...] [-- BODY]");
// nothing, with the reason, when it does not parse.
std::optional<std::string> FixedStepFrame(const std::string& rest, std::string* error);

} // namespace gwsim
