#pragma once
// The certificate server's side of the wire: HTTP requests as they arrive,
// the escaping of their queries and forms, and the fields of the three
// verification forms and the status check. Plain C++ with its own codec: it
// shares no code with the client it answers. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace casim {

// Limits of what is read from a client.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024;

struct Request {
    std::string Method; // "GET", "POST"
    std::string Path;   // before "?"
    std::string Query;  // after the first "?", as sent
    std::string Body;
};

enum class Parse { Incomplete, Done, Bad };
// Reads one request from the bytes received so far.
Parse ParseRequest(const std::string& bytes, Request& out);

// %XX decoded; with plusIsBlank a "+" is a blank. A "%" not followed by two
// hexadecimal digits stays as it is.
std::string PercentDecode(const std::string& text, bool plusIsBlank);
// Two digits a byte, either case; false on anything else.
bool FromHex(const std::string& text, std::vector<uint8_t>& out);
// Standard alphabet; blanks and line breaks skipped; false on anything else.
bool FromBase64(const std::string& text, std::vector<uint8_t>& out);
// UTF-8 to UTF-16 units (a broken sequence gives U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);
// "a=1&b=2": name to value as sent (not decoded); the first of a name wins.
std::map<std::string, std::string> SplitForm(const std::string& text);
// Control characters and "\" written as escapes, so a transcript line stays one line.
std::string OneLine(const std::string& text);

// Library mode: GET ekcavrfy.cgi?TEXT&Q7=SIG&Q8=MD5&Q9=SERIAL&idno=ID&...
// The text is the query's first field; the fields after it are fixed, so it
// runs up to the last "&Q7=".
struct LibraryForm {
    std::string Text;   // decoded
    std::string Q7;     // lower-case hexadecimal signature
    std::string Q8;     // digest name
    std::string Q9;     // serial number, hexadecimal
    std::string IdNo;
};
bool ReadLibrary(const std::string& query, LibraryForm& out);

// Control mode: GET ?pid=ID&data=TEXT&sn=SERIAL&p1sign=SIG&loginip=IP. The
// data may hold "&" and "=": the fields around it are found from the ends.
struct ControlForm {
    std::string Pid;
    std::string Data;    // decoded
    std::string Sn;      // upper-case hexadecimal
    std::string P1Sign;  // Base64 (decoded from its query escaping)
    std::string LoginIp;
};
bool ReadControl(const std::string& query, ControlForm& out);

// Second broker: POST txncode=CODE&signature=PKCS7&customerid=ID.
struct BrokerForm {
    std::string TxnCode;
    std::string Signature; // Base64 PKCS#7, decoded from its escaping
    std::string CustomerId;
};
bool ReadBroker(const std::string& body, BrokerForm& out);

} // namespace casim
