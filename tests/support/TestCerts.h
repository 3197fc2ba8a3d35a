#pragma once
// Certificates made by the openssl command for the signing tests: a key, a
// self-signed certificate with a subject serial number (the holder's ID) and
// the PKCS#12 file of both, in a temporary folder that goes with the object.
// Plain C++, so the platform suite can use it too.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs openssl with the arguments (no shell); true when it succeeds. Its
// standard output goes to out, its standard input comes from in.
inline bool RunOpenssl(const std::vector<std::string>& args, std::string* out = nullptr,
                       const std::string& in = std::string())
{
    int outPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(inPipe) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(inPipe[0]);
        close(inPipe[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("openssl"));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("openssl", argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(inPipe[0]);
    if (!in.empty() && write(inPipe[1], in.data(), in.size()) != ssize_t(in.size())) {
    }
    close(inPipe[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class TTestCerts {
public:
    TTestCerts()
    {
        char tmpl[] = "/tmp/qel_certs_XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
    }
    ~TTestCerts()
    {
        if (!dir_.empty()) RunRm();
    }
    TTestCerts(const TTestCerts&) = delete;
    TTestCerts& operator=(const TTestCerts&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // name.key.pem, name.cert.pem, name.pub.pem and name.p12 (or p12Path).
    // subject e.g. "/CN=Test/serialNumber=A123456789"; serial as openssl's
    // -set_serial takes it ("0x1A2B000"); legacy: the PFX algorithms of old
    // files (RC2 and triple DES); keyAlg "rsa:2048" or "ec".
    bool Make(const std::string& name, const std::string& subject, const std::string& pin,
              const std::string& serial = "0x1A2B3C4D000", bool legacy = false, const std::string& p12Path = "",
              const std::string& keyAlg = "rsa:2048") const
    {
        const std::string key = Key(name), cert = Cert(name);
        std::vector<std::string> req{"req",   "-x509",       "-nodes", "-utf8",   "-days", "365",  "-subj",
                                     subject, "-set_serial", serial,   "-keyout", key,     "-out", cert};
        if (keyAlg == "ec") {
            req.insert(req.end(), {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"});
        } else {
            req.insert(req.end(), {"-newkey", keyAlg});
        }
        if (!RunOpenssl(req)) return false;
        if (!RunOpenssl({"pkey", "-in", key, "-pubout", "-out", Pub(name)})) return false;
        std::vector<std::string> p12{"pkcs12",   "-export",    "-inkey", key,
                                     "-in",      cert,         "-out",   p12Path.empty() ? P12(name) : p12Path,
                                     "-passout", "pass:" + pin};
        if (legacy) p12.push_back("-legacy");
        return RunOpenssl(p12);
    }

    std::string Key(const std::string& name) const { return Path(name + ".key.pem"); }
    std::string Cert(const std::string& name) const { return Path(name + ".cert.pem"); }
    std::string Pub(const std::string& name) const { return Path(name + ".pub.pem"); }
    std::string P12(const std::string& name) const { return Path(name + ".p12"); }

    // What openssl says of the certificate: "serial", "startdate" or "enddate".
    std::string Field(const std::string& name, const std::string& what) const
    {
        std::string out;
        RunOpenssl({"x509", "-in", Cert(name), "-noout", "-" + what}, &out);
        const std::size_t eq = out.find('=');
        out = eq == std::string::npos ? out : out.substr(eq + 1);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // A date of the certificate ("startdate" or "enddate") as YYYYMMDDhhmmss in UTC+8.
    std::string Date(const std::string& name, const std::string& what) const
    {
        const std::string text = Field(name, what); // "Mar  5 12:00:00 2025 GMT"
        struct tm tm {};
        if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y", &tm)) return std::string();
        const time_t t = timegm(&tm) + 8 * 3600;
        struct tm local {};
        gmtime_r(&t, &local);
        char buf[32];
        strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
        return buf;
    }

    // openssl dgst -verify of a plain signature over data with the public key.
    bool VerifyPlain(const std::string& name, const std::string& digest, const std::string& data,
                     const std::string& signature) const
    {
        const std::string d = Path("data.bin"), s = Path("sig.bin");
        return WriteBytes(d, data) && WriteBytes(s, signature)
               && RunOpenssl({"dgst", "-" + digest, "-verify", Pub(name), "-signature", s, d});
    }
    // openssl smime -verify of PKCS#7 (DER) against the certificate; the
    // signed content in content.
    bool VerifyPkcs7(const std::string& name, const std::string& der, std::string& content) const
    {
        const std::string p = Path("p7.der");
        return WriteBytes(p, der)
               && RunOpenssl({"smime", "-verify", "-binary", "-inform", "DER", "-in", p, "-CAfile", Cert(name),
                              "-purpose", "any"},
                             &content);
    }

private:
    void RunRm() const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("rm", "rm", "-rf", dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
    }

    std::string dir_;
};
