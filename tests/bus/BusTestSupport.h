#pragma once
// Helpers of the bus tests: byte texts, temporary folders, the test key.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bustest {

// "0e 00 01" or "0E0001" → bytes; anything that is not a hex digit separates.
inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(uint8_t(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The NIST SP 800-67 three-key example.
inline const std::vector<uint8_t>& NistKey()
{
    static const std::vector<uint8_t> key = Hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    return key;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qelbus.XXXXXX").string();
        path_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Milliseconds since the epoch of a UTC+8 wall time.
inline int64_t Utc8Ms(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms)
{
    using namespace std::chrono;
    const sys_days date{year{y} / month{mo} / day{d}};
    const auto t = date + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms} - hours{8};
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

inline std::string ReadFile(const std::string& path)
{
    std::string out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
    }
    return out;
}

} // namespace bustest
