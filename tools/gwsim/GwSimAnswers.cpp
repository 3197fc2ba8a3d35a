/*
 * Picks and builds a gateway's answers from a folder of text files. Load reads the files into maps
 * keyed by their names without the ending, then has FillPrices put the day's prices into them.
 * ParseRequest reduces a payload in one of three forms to a Request, whose func, file and body
 * form the keys Answer looks up. Answer fills in the day, the account and, where a text asks for
 * it, a ledger that starts from the positions Carried gets by calling Answer again. An empty
 * string stands for no answer.
 */
#include "tools/gwsim/GwSimAnswers.h"

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "tools/gwsim/GwSimDay.h"
#include "tools/gwsim/GwSimScenario.h"
#include "tools/gwsim/GwSimWire.h"
#include "tools/gwsim/GwSimLedger.h"
#include "tools/gwsim/GwSimOrders.h"
#include "tools/sampleday/SampleDay.h"

namespace gwsim {

namespace {
const std::string kFixed = "fixed ";

bool ReadFile(const std::string& path, std::string* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream text;
    text << f.rdbuf();
    *out = text.str();
    return true;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The lines joined without their line ends and leading blanks.
std::string Joined(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t b = line.find_first_not_of(" \t");
        // Blank lines add nothing, while blanks at a line's end are kept, so a text can be broken
        // after a blank without losing it.
        if (b != std::string::npos) out += line.substr(b);
    }
    return out;
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text. Without that step, replacing "\n" with "\r\n"
    // would find its own result again and not end.
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
}

std::string XmlDecoded(std::string s)
{
    // &amp; last, so "&amp;lt;" stays "&lt;".
    ReplaceAll(s, "&lt;", "<");
    ReplaceAll(s, "&gt;", ">");
    ReplaceAll(s, "&quot;", "\"");
    ReplaceAll(s, "&apos;", "'");
    ReplaceAll(s, "&amp;", "&");
    return s;
}

bool IsFunction(const std::string& s)
{
    return s.size() == 3 && std::isdigit(uint8_t(s[0])) && std::isdigit(uint8_t(s[1])) && std::isdigit(uint8_t(s[2]));
}
} // namespace

std::optional<std::string> XmlAttr(const std::string& xml, const std::string& name)
{
    // Asking for "acc" passes over "qelacc=", because an "l" stands before the match. The value
    // comes back as written, so entities are left for the caller to decode.
    for (size_t at = 0; (at = xml.find(name + "=", at)) != std::string::npos; ++at) {
        // A whole name: what stands before it is a blank or the element's start.
        if (at > 0 && xml[at - 1] != ' ' && xml[at - 1] != '<') continue;
        const size_t q = at + name.size() + 1;
        if (q >= xml.size() || (xml[q] != '\'' && xml[q] != '"')) continue;
        const size_t end = xml.find(xml[q], q + 1);
        if (end == std::string::npos) return std::nullopt;
        return xml.substr(q + 1, end - q - 1);
    }
    return std::nullopt;
}

std::optional<Request> ParseRequest(const std::string& payload)
{
    Request r;
    if (payload.compare(0, 6, "<hcmd ") == 0) {
        const auto name = XmlAttr(payload, "cmdname");
        if (!name || name->empty()) return std::nullopt;
        r.xml = true;
        // The function is a name here, not three digits; hacctinfo.txt is the one answer file that
        // Load keeps under such a name.
        r.func = *name;
        r.branch = Trim(XmlAttr(payload, "qelbranch").value_or(std::string()));
        r.acc = Trim(XmlAttr(payload, "qelacc").value_or(std::string()));
        r.netSeqNo = XmlAttr(payload, "net_seqno").value_or(std::string());
        return r;
    }
    if (!payload.empty() && payload[0] == '<') {
        const auto func = XmlAttr(payload, "gate_func");
        if (!func || !IsFunction(*func)) return std::nullopt;
        r.xml = true;
        r.func = *func;
        r.custId = XmlDecoded(XmlAttr(payload, "cust_id").value_or(std::string()));
        // Without the attribute custPass stays unset, and Answer then checks the id alone.
        if (const auto pass = XmlAttr(payload, "cust_pass")) r.custPass = XmlDecoded(*pass);
        if (r.func == "519") {
            const auto a = XmlAttr(payload, "qtype") ? XmlAttr(payload, "qtype") : XmlAttr(payload, "qry_type");
            const auto b = XmlAttr(payload, "ttype") ? XmlAttr(payload, "ttype") : XmlAttr(payload, "file_type");
            // qtype='1' with ttype='2' gives "519-1-2", the key under which Load keeps
            // 519-1-2.txt; a missing attribute leaves its place empty.
            r.file = "519-" + a.value_or(std::string()) + "-" + b.value_or(std::string());
        }
        r.branch = Trim(XmlDecoded(XmlAttr(payload, "branch_id").value_or(std::string())));
        r.acc = Trim(r.custId);
        return r;
    }
    if (payload.size() < kHeaderLen) return std::nullopt;
    // Offsets count from the byte behind the STX: branch at 10 to 12, account at 13 to 27,
    // function at 48 to 50.
    r.func = payload.substr(48, 3);
    if (!IsFunction(r.func)) return std::nullopt;
    r.body = payload.substr(kHeaderLen);
    if (r.func == "119") r.file = "119-" + payload.substr(kHeaderLen, 2);
    r.branch = Trim(payload.substr(10, 3));
    r.acc = Trim(payload.substr(13, 15));
    return r;
}

bool Answers::Load(const std::string& dir, std::string* error)
{
    DIR* d = opendir(dir.c_str());
    if (!d) {
        if (error) *error = "cannot read the folder " + dir;
        return false;
    }
    // The folder is read to its end and closed before a file is opened, so the early returns below
    // leave no open handle. The map also gives the files in name order, whatever order readdir
    // has.
    std::map<std::string, std::string> names;
    while (const dirent* e = readdir(d)) names.emplace(e->d_name, dir + "/" + e->d_name);
    closedir(d);
    for (const auto& [name, path] : names) {
        std::string text;
        const bool answer =
            (name.size() == 7 && IsFunction(name.substr(0, 3)) && name.substr(3) == ".txt") || name == "hacctinfo.txt";
        const bool refused = name == "077-refused.txt";
        const bool login = name == "login.txt";
        const std::string bodyExt = ".body";
        // Takes "213.body" and "213-AB1.body" but not "213x.body", whose fourth character is
        // neither "-" nor the ending's dot.
        const bool body = name.size() > bodyExt.size() + 2 && IsFunction(name.substr(0, 3))
                          && name.compare(name.size() - bodyExt.size(), bodyExt.size(), bodyExt) == 0
                          && (name.size() == 3 + bodyExt.size() || name[3] == '-');
        const bool hello = name == "hello.txt";
        const bool refFile = name.size() > 8 && (name.compare(0, 4, "119-") == 0 || name.compare(0, 4, "519-") == 0)
                             && name.compare(name.size() - 4, 4, ".txt") == 0;
        if (hello) {
            // Only the file's presence counts; its text is not read.
            hello_ = true;
            continue;
        }
        // Other names are passed over, among them prices.txt, which FillPrices opens itself.
        if (!answer && !refused && !login && !refFile && !body) continue;
        if (!ReadFile(path, &text)) {
            if (error) *error = "cannot read " + path;
            return false;
        }
        if (body) {
            bodies_[name.substr(0, name.size() - bodyExt.size())] = text;
        } else if (login) {
            std::istringstream in(text);
            std::string id, pw;
            in >> id >> pw;
            login_ = std::make_pair(id, pw);
        } else if (refFile) {
            refFiles_[name.substr(0, name.size() - 4)] = text;
        } else if (refused) {
            refused077_ = text;
        } else {
            files_[name.substr(0, name.size() - 4)] = text;
        }
    }
    return FillPrices(dir, error);
}

bool Answers::FillPrices(const std::string& dir, std::string* error)
{
    // The sample day's prices, the same file the other simulators quote from.
    const std::string path = dir + "/prices.txt";
    std::ifstream probe(path);
    // A folder without prices.txt is valid: the texts then keep their price placeholders.
    if (!probe) return true;
    sampleday::Day& day = day_;
    if (!day.Load(path, error)) return false;
    for (auto* texts : {&files_, &bodies_, &refFiles_})
        for (auto& [name, text] : *texts) {
            std::string why;
            text = day.Fill(text, &why);
            if (!why.empty()) {
                if (error) *error = name + ": " + why;
                return false;
            }
        }
    return true;
}

// Tries in this order: a body file for a request of the fixed form, the reference file when the
// request names one, the login check of 077, the function's own text, and last the built-in answer
// to 007. The first that applies decides, so a request whose reference file is absent is refused
// without a look at the function's text.
std::string Answers::Answer(const Request& request, const std::string& now) const
{
    // A body file answers before a file of the other forms.
    if (!request.xml) {
        // A 213 request with the body "AB 1" looks for "213-AB1" first and then for "213", so one
        // file can serve all bodies without a file of their own.
        std::string code;
        for (char c : request.body)
            if (c != ' ') code += c;
        auto it = bodies_.find(request.func + "-" + code);
        if (it == bodies_.end()) it = bodies_.find(request.func);
        if (it != bodies_.end()) {
            std::string body = FillDay(it->second, now);
            Header h;
            h.txid = request.func;
            if (body.compare(0, 4, "ret=") == 0) {
                const size_t eol = body.find('\n');
                // A first line "ret=000123" sets the header's return code and is cut from the
                // body; without such a line the header keeps its default code.
                h.ret = Trim(body.substr(4, eol == std::string::npos ? std::string::npos : eol - 4));
                body = eol == std::string::npos ? std::string() : body.substr(eol + 1);
            }
            return FixedFrame(h, body);
        }
    }
    if (!request.file.empty()) {
        const auto it = refFiles_.find(request.file);
        if (it == refFiles_.end()) {
            // The gateway has no such file today: a refusal of its form.
            if (request.xml)
                return Frame("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='" + request.func
                             + "'/><ret retcode='000001' retmsg='no such file'/></apgw>");
            return FixedStepFrame(request.func + " ret=000001 -- no such file", nullptr).value_or(std::string());
        }
        std::string filled = FillDay(it->second, now);
        // Line ends at the text's end are dropped, so the newline that closes the file is not
        // sent. Those inside stay, unlike in the XML answers at the end of this method, where
        // Joined takes them out.
        ReplaceAll(filled, "\r\n", "\n");
        while (!filled.empty() && filled.back() == '\n') filled.pop_back();
        if (filled.compare(0, kFixed.size(), kFixed) == 0) {
            const size_t eol = filled.find('\n');
            const std::string line =
                Trim(filled.substr(kFixed.size(), eol == std::string::npos ? eol : eol - kFixed.size()));
            std::string head = FixedStepFrame(line, nullptr).value_or(std::string());
            if (head.empty()) return {};
            head.pop_back(); // its ETX: the body follows
            return head + (eol == std::string::npos ? std::string() : filled.substr(eol + 1)) + std::string(1, kETX);
        }
        return Frame(filled);
    }
    // Points at a stored text or at builtIn, which is declared out here because it has to outlive
    // the branch that fills it.
    const std::string* text = nullptr;
    std::string builtIn;
    // Without login.txt no id is refused here. A refusal takes the text of 077-refused.txt if
    // there is one, else the built-in text; a match goes on to 077.txt as for other functions.
    if (request.func == "077" && login_
        && (request.custId != login_->first || (request.custPass && *request.custPass != login_->second))) {
        if (refused077_) {
            text = &*refused077_;
        } else {
            builtIn = "<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077'/>"
                      "<ret retcode='000001' retmsg='ID or password refused'/></apgw>";
            text = &builtIn;
        }
    } else if (const auto it = files_.find(request.func); it != files_.end()) {
        text = &it->second;
    } else if (request.func == "007") {
        builtIn = "fixed 007 ret=000000";
        text = &builtIn;
    }
    if (!text) return {};

    std::string filled = FillDay(*text, now);
    ReplaceAll(filled, "{branch}", request.branch);
    ReplaceAll(filled, "{acc}", request.acc);
    ReplaceAll(filled, "{net_seqno}", request.netSeqNo);
    // The ledger is built only for texts that ask for it, as it costs a second lookup through
    // Carried.
    if (filled.find("{pl:") != std::string::npos || filled.find("{open}") != std::string::npos) {
        // Without the orders the carried positions stand alone.
        static const std::map<std::string, PlacedOrder> none;
        const Ledger ledger = AccountLedger(orders_ ? orders_->Placed() : none, day_, request.branch, request.acc,
                                            Carried(request, now), now.substr(0, 8));
        filled = FillLedger(filled, ledger);
    }
    if (filled.compare(0, kFixed.size(), kFixed) == 0) {
        // Lines after the fixed-form one are the rest of its body, CR LF apart.
        ReplaceAll(filled, "\r\n", "\n");
        while (!filled.empty() && filled.back() == '\n') filled.pop_back();
        const size_t eol = filled.find('\n');
        const std::string line =
            Trim(filled.substr(kFixed.size(), eol == std::string::npos ? eol : eol - kFixed.size()));
        std::string head = FixedStepFrame(line, nullptr).value_or(std::string());
        // With a single line the frame is already complete, ETX included; an empty head means that
        // FixedStepFrame gave no frame.
        if (head.empty() || eol == std::string::npos) return head;
        head.pop_back(); // its ETX: the lines follow
        std::string rest = filled.substr(eol + 1);
        // The CRs were taken out above, so none is doubled here.
        ReplaceAll(rest, "\n", "\r\n");
        return head + rest + std::string(1, kETX);
    }
    return Frame(Joined(filled));
}

// Asks Answer for function 213 on behalf of the same account, so the positions a client is told
// and those the ledger starts from come from the same text.
std::vector<Opening> Answers::Carried(const Request& request, const std::string& now) const
{
    Request ask;
    ask.func = "213";
    ask.branch = request.branch;
    ask.acc = request.acc;
    const std::string frame = Answer(ask, now);
    // Answer gives an empty string when it has no text for 213. The size test rules that out
    // before front and back, which need at least one character.
    if (frame.size() < kHeaderLen + 2 || frame.front() != kSTX || frame.back() != kETX) return {};
    const std::string payload = frame.substr(1, frame.size() - 2);
    // The answer's header reads as a request's; a refusal (return code at
    // 52-57), or an answer of another account, carries nothing of this one.
    const auto answer = ParseRequest(payload);
    // Offset 51 counts from zero, so it is the header's column 52. ParseRequest has trimmed the
    // answer's branch and account just as it trims a request's, so padding makes no difference to
    // the comparison.
    if (!answer || payload.compare(51, 6, "000000") != 0 || answer->branch != request.branch
        || answer->acc != request.acc)
        return {};
    return Openings(answer->body);
}

} // namespace gwsim
