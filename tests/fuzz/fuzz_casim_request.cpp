// The certificate server simulator's request reader: whatever a client
// sends is read as an HTTP request, and its query and body as each of the
// verification forms, within the limits.
#include <string>
#include "tools/casim/CaSimWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    casim::Request req;
    if (casim::ParseRequest(bytes, req) == casim::Parse::Done) {
        if (req.Body.size() > casim::kMaxBody) __builtin_trap();
        casim::LibraryForm lib;
        casim::ControlForm ctl;
        casim::BrokerForm broker;
        casim::ReadLibrary(req.Query, lib);
        casim::ReadControl(req.Query, ctl);
        casim::ReadBroker(req.Body, broker);
        std::vector<uint8_t> out;
        casim::FromBase64(ctl.P1Sign, out);
        casim::FromHex(lib.Q7, out);
        casim::Utf8ToUtf16(lib.Text);
        casim::OneLine(lib.Text);
    }
    return 0;
}
