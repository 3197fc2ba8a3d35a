// vyncli: drives the bus client library from a script, one command a line,
// and prints one line per command with its result. Reads the script from
// the file given, or from standard input.
//
//   init [RECV_BYTES SEND_BYTES]      nodelay
//   proxy TYPE HOST PORT [USER PASSWORD]
//   connect HOST PORT                 login ACCOUNT PASSWORD GROUP
//   disconnect                        info
//   subscribe TYPE OFFSET SUBJECT     unsubscribe TYPE OFFSET SUBJECT
//   bcsend OFFSET SUBJECT TEXT        txsend OFFSET SUBJECT TARGET TEXT
//   send TYPE OFFSET SUBJECT TEXT
//   recv TIMEOUT_MS                   the next message, or the first code
//   sleep MS                          echo TEXT
//
// Virtual circuits over the library's own client object (its plain
// functions), one circuit at a time:
//   circuit init [RECV_BYTES SEND_BYTES]   circuit connect HOST PORT
//   circuit login ACCOUNT PASSWORD GROUP
//   circuit listen SUBJECT OFFSET          circuit call SUBJECT OFFSET
//   circuit recv TIMEOUT_MS   the next record; it names the circuit the
//                             commands below act on
//   circuit accept | done | ack | clear | cleardone
//   circuit send VALUE TEXT
//
// TEXT is the rest of the line; a SUBJECT or TARGET of "@self" stands for
// this client's id. Passwords are never printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "bus/vynapi.h"

namespace {

std::string Rest(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    const size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : rest.substr(start);
}

std::string Shown(const unsigned char* data, int len)
{
    std::string out;
    for (int i = 0; i < len; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i] != '\\') {
            out += char(data[i]);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", data[i]);
            out += hex;
        }
    }
    return out;
}

std::string Resolve(SVYNObjAPI& bus, const std::string& text)
{
    if (text != "@self") return text;
    VYNINFO info{};
    bus.vyn_getVynInfo(&info);
    return info.clientId;
}

int Receive(SVYNObjAPI& bus, int timeoutMs)
{
    unsigned char data[1400];
    char subject[256], alias[64];
    CHANNEL_TYPE type = CHANNEL_CONTROL;
    unsigned short offset = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        subject[0] = alias[0] = 0;
        const int n = bus.vyn_recvEx(&type, &offset, subject, alias, data, sizeof data);
        if (n > 0) {
            printf("recv %d type=%d offset=%u subject=%s alias=%s data=%s\n", n, int(type), offset, subject, alias,
                   Shown(data, n).c_str());
            return n;
        }
        if (n < 0 || std::chrono::steady_clock::now() > end) {
            printf("recv %d\n", n);
            return n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The circuit the last received record named (its bytes 2..7).
unsigned char g_circuit[kVynCircuitDescriptorSize] = {};

int CircuitReceive(int timeoutMs)
{
    unsigned char record[kVynCircuitRecordSize];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int n = msn_receive(record);
        if (n >= 11) {
            const auto word = [&](int at) { return record[at] | (record[at + 1] << 8); };
            const int len = std::min(word(8), n - 11);
            printf("circuit recv %d kind=%d listen=%d server=%d client=%d len=%d value=%d data=%s\n", n, word(0),
                   word(2), word(4), word(6), len, record[10], Shown(record + 11, len).c_str());
            memcpy(g_circuit, record + 2, sizeof g_circuit);
            return n;
        }
        if (n < 0 || std::chrono::steady_clock::now() > end) {
            printf("circuit recv %d\n", n);
            return n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunCircuit(std::istringstream& words)
{
    std::string cmd;
    words >> cmd;
    if (cmd == "init") {
        int recv = 1 << 20, send = 1 << 17;
        words >> recv >> send;
        printf("circuit init %d\n", msn_initialize(recv, send) ? 1 : 0);
    } else if (cmd == "connect") {
        std::string host;
        int port = 0;
        words >> host >> port;
        printf("circuit connect %d\n", vyn_connect(host.data(), port));
    } else if (cmd == "login") {
        std::string account, password, group;
        words >> account >> password >> group;
        printf("circuit login %d\n", vyn_login(account.data(), password.data(), group.data()));
    } else if (cmd == "listen" || cmd == "call") {
        std::string subject;
        int offset = 0;
        words >> subject >> offset;
        const int r = cmd == "listen" ? msn_listen(subject.data(), offset) : msn_call(subject.data(), offset);
        printf("circuit %s %d\n", cmd.c_str(), r);
    } else if (cmd == "recv") {
        int timeout = 5000;
        words >> timeout;
        CircuitReceive(timeout);
    } else if (cmd == "send") {
        int value = 0;
        words >> value;
        std::string text = Rest(words);
        printf("circuit send %d\n",
               msn_send(g_circuit, reinterpret_cast<unsigned char*>(text.data()), int(text.size()), value));
    } else {
        using Step = int (*)(unsigned char*);
        const std::pair<const char*, Step> steps[] = {{"accept", msn_call_accept},
                                                      {"done", msn_call_done},
                                                      {"ack", msn_send_ack},
                                                      {"clear", msn_call_clear},
                                                      {"cleardone", msn_clear_done}};
        for (const auto& [name, step] : steps) {
            if (cmd == name) {
                printf("circuit %s %d\n", name, step(g_circuit));
                return;
            }
        }
        printf("error unknown circuit command %s\n", cmd.c_str());
    }
}

void Run(SVYNObjAPI& bus, const std::string& line)
{
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#') return;
    if (cmd == "circuit") {
        RunCircuit(words);
    } else if (cmd == "init") {
        int recv = 1 << 20, send = 1 << 17;
        words >> recv >> send;
        printf("init %d\n", bus.vyn_initialize(recv, send) ? 1 : 0);
    } else if (cmd == "nodelay") {
        bus.vyn_setSendNodelay();
        printf("nodelay\n");
    } else if (cmd == "proxy") {
        int type = 0, port = 0;
        std::string host, user, password;
        words >> type >> host >> port >> user >> password;
        bus.vyn_setProxy(PROXY_TYPE(type), host.data(), port, user.data(), password.data());
        printf("proxy\n");
    } else if (cmd == "connect") {
        std::string host;
        int port = 0;
        words >> host >> port;
        printf("connect %d\n", bus.vyn_connect(host.data(), port));
    } else if (cmd == "login") {
        std::string account, password, group;
        words >> account >> password >> group;
        printf("login %d\n", bus.vyn_login(account.data(), password.data(), group.data()));
    } else if (cmd == "disconnect") {
        bus.vyn_disconnect();
        printf("disconnect\n");
    } else if (cmd == "info") {
        VYNINFO info{};
        bus.vyn_getVynInfo(&info);
        printf("info clientid=%s public=%s host=%s port=%d\n", info.clientId, info.publicAddress, info.host, info.port);
    } else if (cmd == "subscribe" || cmd == "unsubscribe") {
        int type = 0;
        unsigned offset = 0;
        std::string subject;
        words >> type >> offset >> subject;
        subject = Resolve(bus, subject);
        const int r = cmd == "subscribe"
                          ? bus.vyn_subscribe(CHANNEL_TYPE(type), (unsigned short)offset, subject.data())
                          : bus.vyn_unsubscribe(CHANNEL_TYPE(type), (unsigned short)offset, subject.data());
        printf("%s %d\n", cmd.c_str(), r);
    } else if (cmd == "bcsend") {
        unsigned offset = 0;
        std::string subject;
        words >> offset >> subject;
        std::string text = Rest(words);
        printf("bcsend %d\n", bus.vyn_bcsend((unsigned short)offset, subject.data(),
                                             reinterpret_cast<unsigned char*>(text.data()), int(text.size())));
    } else if (cmd == "txsend") {
        unsigned offset = 0;
        std::string subject, target;
        words >> offset >> subject >> target;
        subject = Resolve(bus, subject);
        target = Resolve(bus, target);
        std::string text = Rest(words);
        printf("txsend %d\n", bus.vyn_txsend((unsigned short)offset, subject.data(), target.data(),
                                             reinterpret_cast<unsigned char*>(text.data()), int(text.size())));
    } else if (cmd == "send") {
        int type = 0;
        unsigned offset = 0;
        std::string subject;
        words >> type >> offset >> subject;
        std::string text = Rest(words);
        printf("send %d\n", bus.vyn_send(CHANNEL_TYPE(type), (unsigned short)offset, subject.data(),
                                         reinterpret_cast<unsigned char*>(text.data()), int(text.size())));
    } else if (cmd == "recv") {
        int timeout = 5000;
        words >> timeout;
        Receive(bus, timeout);
    } else if (cmd == "sleep") {
        int ms = 0;
        words >> ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (cmd == "echo") {
        printf("%s\n", Rest(words).c_str());
    } else {
        printf("error unknown command %s\n", cmd.c_str());
    }
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::ifstream file;
    if (argc > 1) {
        file.open(argv[1]);
        if (!file) {
            fprintf(stderr, "vyncli: cannot read %s\n", argv[1]);
            return 2;
        }
    }
    std::istream& in = argc > 1 ? static_cast<std::istream&>(file) : std::cin;
    SVYNObjAPI bus;
    for (std::string line; std::getline(in, line);) Run(bus, line);
    bus.vyn_disconnect();
    vyn_disconnect(); // the library's own object, which the circuit commands use
    return 0;
}
