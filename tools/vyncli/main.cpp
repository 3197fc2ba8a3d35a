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
// TEXT is the rest of the line; a SUBJECT or TARGET of "@self" stands for
// this client's id. Passwords are never printed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "vynapi.h"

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
    if (text != "@self")
        return text;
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
            printf("recv %d type=%d offset=%u subject=%s alias=%s data=%s\n", n, int(type), offset,
                   subject, alias, Shown(data, n).c_str());
            return n;
        }
        if (n < 0 || std::chrono::steady_clock::now() > end) {
            printf("recv %d\n", n);
            return n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Run(SVYNObjAPI& bus, const std::string& line)
{
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#')
        return;
    if (cmd == "init") {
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
        printf("info clientid=%s public=%s host=%s port=%d\n", info.clientId, info.publicAddress,
               info.host, info.port);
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
    for (std::string line; std::getline(in, line);)
        Run(bus, line);
    bus.vyn_disconnect();
    return 0;
}
