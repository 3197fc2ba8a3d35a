#pragma once
// What the files of the bus libraries share: the clock, the diagnostic log,
// the bus key, the payload cipher, the subject rules and the record writers.
// Nothing here is exported.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/VYNProtocol.h"

// ---- Clock ---------------------------------------------------------------
// The bus libraries keep their own clock source: no Qt here, so nothing of
// the program's clock can be shared. Milliseconds since the epoch, UTC.
using BusClockSource = std::function<int64_t()>;
// An empty function restores the system clock.
void SetBusClockSource(BusClockSource source);
int64_t BusUtcNowMs();
// A monotonic millisecond count, wrapping at 2^32: the timers of the engine
// and of the client class.
uint32_t BusTickMs();

// A moment of the program's time (UTC+8, whatever the machine's zone).
struct BusDateTime {
    int year, month, day, hour, minute, second, millisecond;
};
BusDateTime BusLocalTime(int64_t utcMs);

// Holds a clock for the life of a scope (tests).
class ScopedBusClock {
public:
    explicit ScopedBusClock(BusClockSource source) { SetBusClockSource(std::move(source)); }
    ~ScopedBusClock() { SetBusClockSource({}); }
    ScopedBusClock(const ScopedBusClock&) = delete;
    ScopedBusClock& operator=(const ScopedBusClock&) = delete;
};

// The folder of the host program's executable (not of the library).
std::string BusProgramFolder();

// ---- Diagnostic log ------------------------------------------------------
// Daily files "VYNDebug_yyyy_mm_dd.log" in a "log" folder; every line is
// flushed so a crash loses nothing. Meant for rare events, never per message.
class VYNDebug {
public:
    // Logs into programFolder + "/log"; clears out old files at once.
    explicit VYNDebug(std::string programFolder);
    ~VYNDebug();
    VYNDebug(const VYNDebug&) = delete;
    VYNDebug& operator=(const VYNDebug&) = delete;

    // One line: source file (may be null; only its name is kept), line,
    // text, and a number that is left out when 0.
    void WriteLog(const char* file, int line, const char* text, int number);

    std::string CurrentPath() const;
    // The library's own writer, built when the library is loaded.
    static VYNDebug& Library();

private:
    void RemoveOldLogs(int64_t nowUtcMs);
    void OpenFor(const BusDateTime& when);

    mutable std::mutex lock_;
    FILE* file_ = nullptr;
    std::string folder_;
    std::string path_;
    BusDateTime openDate_{};
};

#define VYNLOG(text, number) VYNDebug::Library().WriteLog(__FILE__, __LINE__, (text), (number))
// A line built from a format first; the number tail is left out.
#define VYNLOGF(...)                                                                                                   \
    do {                                                                                                               \
        char vynLogText_[512];                                                                                         \
        snprintf(vynLogText_, sizeof vynLogText_, __VA_ARGS__);                                                        \
        VYNDebug::Library().WriteLog(__FILE__, __LINE__, vynLogText_, 0);                                              \
    } while (0)

// ---- Bus key -------------------------------------------------------------
// The 24 bytes every client and server of the bus shares. It only keeps
// payloads from being read at a glance: anyone with a client has it. Never
// logged. Set at build time by the CMake cache entry QEL_BUS_KEY.
const uint8_t* BusKey();

// ---- Payload cipher ------------------------------------------------------
struct evp_cipher_ctx_st;

// Triple DES (three keys, EDE) in ECB mode with PKCS#5 padding.
class Des3Cipher {
public:
    // Length refused by the decipher: not a whole, non-zero number of blocks.
    static constexpr int kBadLength = -1;

    Des3Cipher(); // all-zero key until SetDes3Key
    ~Des3Cipher();
    Des3Cipher(const Des3Cipher&) = delete;
    Des3Cipher& operator=(const Des3Cipher&) = delete;

    void SetDes3Key(const uint8_t key[vynproto::kBusKeySize]);
    // Pads `in` in place (it needs room for len + 8) and enciphers it into
    // `out` (same room); returns the padded length, or kErrCipher.
    int Des3BufEncrypt(uint8_t* in, uint8_t* out, uint32_t len);
    // The same without touching `in`: its whole blocks are enciphered from
    // where they are, the last one padded aside. `out` needs room for len + 8.
    int Des3Seal(const uint8_t* in, uint8_t* out, uint32_t len);
    // Deciphers len bytes into `out` and returns the length without padding:
    // the last byte's value when it is 1..8, else nothing is taken off. Peers
    // rely on that loose rule, so a padding that does not check out is only
    // reported through paddingOk. kBadLength for a length that is not a
    // multiple of 8 (or 0): there is no block to read past the data.
    int Des3BufDecrypt(const uint8_t* in, uint8_t* out, uint32_t len, bool* paddingOk = nullptr);

private:
    struct CtxFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CtxFree> enc_;
    std::unique_ptr<evp_cipher_ctx_st, CtxFree> dec_;
};

// ---- Subject rules -------------------------------------------------------
struct VYNSubjectEntry {
    uint32_t channel;
    char subject[256];
};

// At most 255 characters; no leading, trailing or doubled dot. An empty (or
// null) subject passes: callers that need one check that themselves.
bool IsValidSubject(const char* subject);
// Non-empty, no control channel 1..1023, every subject valid.
bool IsValidSubjectList(const std::vector<VYNSubjectEntry>& list);

// ---- Record writers ------------------------------------------------------
// Little-endian writers for application records; each returns the advanced
// cursor and adds what it wrote to `length`. The caller sizes the buffer.
uint8_t* PutByte(uint8_t* cursor, uint8_t value, int& length);
// A length byte and the characters; texts are cut at 255 so the length byte
// always tells the truth. A null text writes a single 0.
uint8_t* PutStr(uint8_t* cursor, const char* text, int& length);
uint8_t* PutWORD(uint8_t* cursor, uint16_t value, int& length);
uint8_t* PutDWORD(uint8_t* cursor, uint32_t value, int& length);

// Little-endian reads of packet fields.
inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void SetLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void SetLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
