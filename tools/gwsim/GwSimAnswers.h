#pragma once
// The gateway's answers to the session requests, from a folder of answer
// files (the "serve" step):
//
//   NNN.txt      the answer to function NNN. A file whose first line starts
//                with "fixed " is one fixed-form frame written as the
//                scenario's fixed step writes it; any other file is the
//                payload itself, its lines joined without their line ends
//                and leading blanks. The sample day's placeholders
//                ("{yyyymmdd}", "{mon0}", ...: GwSimDay.h) are filled for
//                now; "{branch}" and "{acc}" the
//                request's branch and account (header fields, or branch_id
//                and cust_id), "{net_seqno}" its command number.
//   hacctinfo.txt the answer to the foreign-account command (an "hcmd"
//                element whose cmdname is hacctinfo; its qelbranch and
//                qelacc stand for {branch} and {acc}).
//   NNN.body     the body of a fixed-form answer to function NNN, bytes and
//   NNN-CODE.body line ends as they are, behind a header of function NNN and
//                return code "000000"; a first line "ret=XXXXXX" is another
//                return code and not part of the body. NNN-CODE answers a
//                fixed request whose body, blanks removed, is CODE (the
//                file code of a 119 request) and goes before NNN.body.
//                A body file goes before every other answer to its
//                request, 119-BB.txt included. The placeholders are filled
//                here too.
//   login.txt    "ID PASSWORD": a 077 request of another ID, or whose
//                cust_pass (when it has one) is another password, gets
//                077-refused.txt, or a built-in refusal.
//   119-BB.txt   the reference file asked for by a 119 request of body BB,
//   519-A-B.txt  or by a 519 request of the two codes A and B (qtype and
//                ttype, or qry_type and file_type). The lines keep their
//                line ends (LF); a first line "fixed ..." gives the header
//                of a fixed-form reply, the lines after it its body. The
//                reply is framed STX ... ETX. A file request without its
//                file is refused (return code "000001").
//   218.txt, 225.txt, 219.txt  the statements and the open positions:
//                their {pl:...} and {open} placeholders take the request's
//                account's fills of the day (GwSimLedger.h) from the orders
//                given to UseOrders, offset against the positions this
//                folder's 213 answer gives the account, valued at the
//                day's last prices.
//   hello.txt    present: a request after the login on a loader connection
//                (one whose frames are followed by CR LF) is first greeted
//                with a "hello" line, and answered once the client's
//                STX "OK" ETX arrives.
//
// On a loader connection every answer ends with LF.
//
// A 007 request without an answer file gets a header frame with function
// 007 and return code "000000". Requests are told apart by their function:
// the gate_func attribute of an XML request, characters 49-51 of a fixed
// header, the cmdname of an "hcmd" command.
#include <map>
#include <optional>
#include <string>

#include "tools/gwsim/GwSimDay.h"
#include "tools/gwsim/GwSimLedger.h"
#include "tools/sampleday/SampleDay.h"

namespace gwsim {

class OrderAnswers;

struct Request {
    std::string func; // "077", "004", ...
    bool xml = false;
    std::string custId;                  // XML requests
    std::string branch, acc;             // trimmed, for the placeholders
    std::string netSeqNo;                // "hcmd" commands
    std::optional<std::string> custPass; // as sent, entities decoded
    std::string body;                    // fixed requests: what follows the header
    std::string file;                    // "119-BB" or "519-A-B" of a file request
};

// The request of one frame's payload (between STX and ETX); nothing for a
// payload that is no request (the client's "OK", a short fixed frame).
std::optional<Request> ParseRequest(const std::string& payload);

// The value of attribute name='...' in an XML text; nothing when absent.
std::optional<std::string> XmlAttr(const std::string& xml, const std::string& name);

class Answers {
public:
    // Reads the folder; false with the reason when a file does not read.
    // A "prices.txt" there fills the price placeholders of every file.
    bool Load(const std::string& dir, std::string* error);

    // The whole frame answering a request; empty when there is no answer.
    // now: "yyyymmddhhnnss" for the placeholders.
    std::string Answer(const Request& request, const std::string& now) const;
    bool Hello() const { return hello_; }
    // The orders whose fills the statements report (none: nothing filled).
    void UseOrders(const OrderAnswers* orders) { orders_ = orders; }
    const sampleday::Day& SampleDay() const { return day_; }

private:
    // Fills the placeholders of the folder's "prices.txt" (tools/sampleday/SampleDay.h).
    bool FillPrices(const std::string& dir, std::string* error);
    // The futures positions the 213 answer to the request's account carries.
    std::vector<Opening> Carried(const Request& request, const std::string& now) const;
    std::map<std::string, std::string> files_;  // function -> file text
    std::map<std::string, std::string> bodies_; // "NNN" or "NNN-CODE" -> body file text
    std::optional<std::string> refused077_;
    std::optional<std::pair<std::string, std::string>> login_;
    std::map<std::string, std::string> refFiles_; // "119-BB" / "519-A-B" -> file text
    bool hello_ = false;
    sampleday::Day day_;
    const OrderAnswers* orders_ = nullptr;
};

} // namespace gwsim
