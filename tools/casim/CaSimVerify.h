#pragma once
// The certificate server's judgement: the customers' registered
// certificates, and the answer to each verification form and to the
// second broker's status check. A signature passes when it verifies with a
// registered certificate that names the customer, is in force and is not
// revoked. Each answer carries the reply text and one transcript line.
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "tools/casim/CaSimWire.h"

namespace casim {

struct Answer {
    std::string Reply;      // the body sent back
    std::string Transcript; // "MODE CODE TEXT"
};

class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Every certificate of a PEM or DER file; false when it holds none.
    bool AddCertFile(const std::string& path);
    // Revoked: serial numbers in hexadecimal (any case, leading zeros ignored).
    void Revoke(const std::string& serialHex);
    // Customers whose certificate is about to expire (status 31).
    void Expiring(const std::string& id);
    std::size_t Count() const;

    // Library mode ("result=" + 4-digit code).
    Answer Library(const LibraryForm& f) const;
    // Control mode (code + "|" + words).
    Answer Control(const ControlForm& f) const;
    // Second broker ("rcode=" + code + "||" + words).
    Answer Broker(const BrokerForm& f) const;
    // Second broker's status check ("CASTATUS=" + two digits).
    Answer Status(const std::string& userId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace casim
