/*
 * Judges each form by decoding its fields, finding one registered certificate, asking Standing
 * what is held against it, and checking the signature only when Standing answers Ok. The result is
 * a Verdict, which each form turns into codes of its own, so the same failure reads differently in
 * each reply. The status check takes the same path without a signature. Certificates, revoked
 * serials and expiring ids live in Impl; they are filled through the adding methods and only read
 * by the const answering ones. Each answer clears OpenSSL's error queue before it returns.
 */
#include "tools/casim/CaSimVerify.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace casim {

namespace {

// Lets the vector in Impl own its certificates. The X509 pointers handed out by BySerial and Same
// are borrowed from it and must not be freed.
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The outcome shared by the verification forms and the status check. A new value needs a case in
// each form's switch: Library's code starts as "0000", so an unmapped verdict there would read as
// a success.
enum class Verdict { Ok, BadRequest, Unknown, Revoked, Expired, NotYet, NotTheCustomer, BadSignature };

std::string Upper(std::string s)
{
    // The cast matters: toupper is undefined for a negative char, which a UTF-8 byte can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Hexadecimal without leading zeros, upper case.
std::string CanonSerial(const std::string& hex)
{
    std::string s = Upper(hex);
    // "00a1" becomes "A1". A text of zeros only, or an empty one, becomes "0", so a zero serial
    // still has one spelling to compare.
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? std::string("0") : s.substr(nz);
}

// The serial as big-endian bytes without leading zeros. A serial of zero gives an empty vector,
// which Hex and CanonSerial together turn into "0".
std::vector<uint8_t> SerialBytes(X509* cert)
{
    std::vector<uint8_t> out;
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!bn) return out;
    out.resize(std::size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The first subject entry of that kind as UTF-8, or an empty string when there is none or it does
// not convert. The -1 starts the search before the first entry.
std::string SubjectEntry(X509* cert, int nid)
{
    X509_NAME* name = X509_get_subject_name(cert);
    const int idx = X509_NAME_get_index_by_NID(name, nid, -1);
    if (idx < 0) return std::string();
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx)));
    std::string out = n > 0 ? std::string(reinterpret_cast<char*>(utf8), std::size_t(n)) : std::string();
    // The conversion allocates this buffer, so it is released here once the text has been copied.
    OPENSSL_free(utf8);
    return out;
}

// An empty subject entry matches nobody, not even an empty id; otherwise case is ignored.
bool SameId(const std::string& a, const std::string& b) { return !a.empty() && Upper(a) == Upper(b); }

// Verifies a PKCS#1 v1.5 signature of a digest made elsewhere.
bool VerifyDigest(X509* cert, const EVP_MD* md, const unsigned char* digest, std::size_t len,
                  const std::vector<uint8_t>& sig)
{
    EVP_PKEY* key = X509_get0_pubkey(cert);
    // The padding set below exists only for RSA, so another kind of key is refused first.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return false;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // EVP_PKEY_verify takes the finished digest and does not hash again. These calls can return
    // zero or a negative number on failure, hence the comparison with 1 each time.
    const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1
                    && EVP_PKEY_CTX_set_signature_md(ctx, md) == 1
                    && EVP_PKEY_verify(ctx, sig.data(), sig.size(), digest, len) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// A signature of the data's bytes over SHA-256 (PKCS#1 v1.5 for RSA keys).
bool VerifySha256(X509* cert, const std::string& data, const std::vector<uint8_t>& sig)
{
    EVP_PKEY* key = X509_get0_pubkey(cert);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Unlike VerifyDigest, this hashes the data itself. Nothing is set for padding, so the key
    // type's default applies.
    const bool ok = key && ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
                    && EVP_DigestVerify(ctx, sig.data(), sig.size(),
                                        reinterpret_cast<const unsigned char*>(data.data()), data.size())
                           == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

} // namespace

struct Registry::Impl {
    std::vector<X509Ptr> certs;
    std::set<std::string> revoked;  // canonical serials
    std::set<std::string> expiring; // upper-case ids

    // Both sides go through CanonSerial, so "0a1F" finds a certificate whose serial is A1F. The
    // first one loaded wins.
    X509* BySerial(const std::string& hex) const
    {
        const std::string want = CanonSerial(hex);
        for (const auto& c : certs)
            if (CanonSerial(Hex(SerialBytes(c.get()))) == want) return c.get();
        return nullptr;
    }
    // Finds the registered copy of a certificate that came inside a message. The whole certificate
    // must match, not just its serial.
    X509* Same(X509* other) const
    {
        for (const auto& c : certs)
            if (X509_cmp(c.get(), other) == 0) return c.get();
        return nullptr;
    }
    // What stands against the certificate before its signature is looked at.
    Verdict Standing(X509* cert, const std::string& id, int idNid) const
    {
        // The order decides which fault is reported: a certificate both revoked and expired counts
        // as Revoked, and the customer's id is compared only once the dates have passed. A null
        // certificate is a normal input and means that the lookup found nothing.
        if (!cert) return Verdict::Unknown;
        if (revoked.count(CanonSerial(Hex(SerialBytes(cert))))) return Verdict::Revoked;
        // The comparison is negative for a time in the past and positive for one in the future.
        if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) return Verdict::Expired;
        if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) return Verdict::NotYet;
        if (!SameId(SubjectEntry(cert, idNid), id)) return Verdict::NotTheCustomer;
        return Verdict::Ok;
    }
};

Registry::Registry() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Registry::~Registry() = default;

bool Registry::AddCertFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The limit of 1 MiB also keeps the size within the int and long that the OpenSSL calls take.
    if (bytes.empty() || bytes.size() > (1u << 20)) return false;
    const std::size_t before = d_->certs.size();
    // The BIO reads straight from bytes without a copy, so bytes has to outlive it.
    BIO* bio = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
    while (X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) d_->certs.emplace_back(c);
    BIO_free(bio);
    // DER is tried only when the PEM loop added nothing, and yields a single certificate.
    if (d_->certs.size() == before) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* c = d2i_X509(nullptr, &p, long(bytes.size()))) d_->certs.emplace_back(c);
    }
    // The PEM loop ends by failing to find another certificate, which leaves an error queued even
    // after a good file.
    ERR_clear_error();
    return d_->certs.size() > before;
}

void Registry::Revoke(const std::string& serialHex) { d_->revoked.insert(CanonSerial(serialHex)); }
void Registry::Expiring(const std::string& id) { d_->expiring.insert(Upper(id)); }
std::size_t Registry::Count() const { return d_->certs.size(); }

Answer Registry::Library(const LibraryForm& f) const
{
    Verdict v = Verdict::BadRequest;
    std::vector<uint8_t> serial, sig;
    // FromHex accepts an empty text, so the signature needs its own check for emptiness. Any
    // failure here leaves the verdict at BadRequest.
    if (f.Q8 == "MD5" && FromHex(f.Q9, serial) && FromHex(f.Q7, sig) && !sig.empty()) {
        // The serial comes left-aligned in 32 bytes, zero-filled.
        X509* cert = nullptr;
        for (const auto& c : d_->certs) {
            std::vector<uint8_t> own = SerialBytes(c.get());
            // A registered serial 12 34 grows to 12 34 00 ... to match the padded one. Taking the
            // larger size keeps a longer serial from being cut: 12 34 56 against a sent 12 34
            // stays three bytes and differs. The loop does not stop at a match, so the last one
            // counts.
            own.resize(std::max<std::size_t>(own.size(), serial.size()), 0);
            if (own == serial) cert = c.get();
        }
        // NID_serialNumber is the subject's serialNumber attribute, compared here with the
        // customer's id; it is not the certificate's own serial.
        v = d_->Standing(cert, f.IdNo, NID_serialNumber);
        if (v == Verdict::Ok) {
            // MD5 of the text's first bytes as UTF-16 (little-endian), as
            // many bytes as the text has units: the signer's digest.
            const std::u16string units = Utf8ToUtf16(f.Text);
            std::string le;
            for (char16_t u : units) {
                le += char(u & 0xFF);
                le += char(u >> 8);
            }
            unsigned char digest[16];
            unsigned int n = 0;
            // The length is units.size(), not le.size(). For "AB", le holds 41 00 42 00 and the
            // digest covers the first two bytes, 41 00.
            EVP_Digest(le.data(), units.size(), digest, &n, EVP_md5(), nullptr);
            if (!VerifyDigest(cert, EVP_md5(), digest, 16, sig)) v = Verdict::BadSignature;
        }
    }
    const char* code = "0000";
    switch (v) {
    case Verdict::Ok: break;
    case Verdict::BadRequest: code = "0016"; break;
    case Verdict::Unknown: code = "0421"; break;
    case Verdict::Revoked: code = "0420"; break;
    case Verdict::Expired: code = "0419"; break;
    case Verdict::NotYet: code = "0418"; break;
    case Verdict::NotTheCustomer: code = "1040"; break;
    case Verdict::BadSignature: code = "0045"; break;
    }
    ERR_clear_error();
    return {std::string("result=") + code, std::string("LIBRARY ") + code + ' ' + OneLine(f.Text)};
}

Answer Registry::Control(const ControlForm& f) const
{
    Verdict v = Verdict::BadRequest;
    std::vector<uint8_t> sig, serial;
    // Sn is decoded only to check its form, since BySerial takes the text. An odd number of digits
    // is therefore a bad request, although CanonSerial could handle it.
    if (FromBase64(f.P1Sign, sig) && FromHex(f.Sn, serial)) {
        X509* cert = d_->BySerial(f.Sn);
        v = d_->Standing(cert, f.Pid, NID_serialNumber);
        if (v == Verdict::Ok && !VerifySha256(cert, f.Data, sig)) v = Verdict::BadSignature;
    }
    std::string reply;
    switch (v) {
    case Verdict::Ok: reply = "0|verified"; break;
    case Verdict::BadRequest: reply = "5005|bad request"; break;
    case Verdict::Unknown: reply = "5010|certificate not registered"; break;
    case Verdict::Revoked: reply = "5028|certificate revoked"; break;
    case Verdict::Expired: reply = "5011|certificate expired"; break;
    case Verdict::NotYet: reply = "5012|certificate not yet valid"; break;
    case Verdict::NotTheCustomer: reply = "5014|not the customer's certificate"; break;
    case Verdict::BadSignature: reply = "5016|signature does not verify"; break;
    }
    ERR_clear_error();
    // The code is cut from the reply, "5016|signature does not verify" giving "5016", so the reply
    // and the transcript cannot disagree.
    return {reply, "CONTROL " + reply.substr(0, reply.find('|')) + ' ' + OneLine(f.Data)};
}

Answer Registry::Broker(const BrokerForm& f) const
{
    Verdict v = Verdict::BadRequest;
    std::string content;
    std::vector<uint8_t> der;
    if ((f.TxnCode == "WENLO" || f.TxnCode == "WENLO-LOGIN") && FromBase64(f.Signature, der)) {
        // d2i_PKCS7 moves the pointer it is given, so it gets a copy.
        const unsigned char* p = der.data();
        PKCS7* p7 = d2i_PKCS7(nullptr, &p, long(der.size()));
        BIO* out = BIO_new(BIO_s_mem());
        if (p7 && out && PKCS7_type_is_signed(p7)) {
            STACK_OF(X509)* signers = PKCS7_get0_signers(p7, nullptr, 0);
            // Exactly one signer is accepted; with none or several the certificate is null and the
            // verdict becomes Unknown.
            X509* signer = signers && sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
            v = d_->Standing(signer ? d_->Same(signer) : nullptr, f.CustomerId, NID_commonName);
            // The signer's own certificate is the registered one: no chain to check.
            if (v == Verdict::Ok && PKCS7_verify(p7, nullptr, nullptr, nullptr, out, PKCS7_NOVERIFY) != 1)
                v = Verdict::BadSignature;
            // Frees the list only. The certificates in it belong to p7.
            sk_X509_free(signers);
            char* data = nullptr;
            const long n = BIO_get_mem_data(out, &data);
            // Copied before the BIO that owns data is freed. When Standing refuses the signer
            // nothing has been written, so the transcript line then carries no content.
            if (n > 0) content.assign(data, std::size_t(n));
            // A login must sign a text ending in " LOGIN.", seven characters. The size test comes
            // first because size() - 7 would wrap around on a shorter text.
            if (v == Verdict::Ok && f.TxnCode == "WENLO-LOGIN"
                && (content.size() < 7 || content.compare(content.size() - 7, 7, " LOGIN.") != 0))
                v = Verdict::BadRequest;
        }
        BIO_free(out);
        PKCS7_free(p7);
    }
    std::string code, words;
    switch (v) {
    case Verdict::Ok: code = "0", words = "OK"; break;
    case Verdict::BadRequest: code = "20", words = "bad request"; break;
    case Verdict::Unknown: code = "21", words = "certificate not registered"; break;
    case Verdict::BadSignature: code = "22", words = "signature does not verify"; break;
    case Verdict::Revoked: code = "23", words = "certificate revoked"; break;
    case Verdict::NotTheCustomer: code = "24", words = "not the customer's certificate"; break;
    case Verdict::Expired:
    case Verdict::NotYet: code = "25", words = "certificate not in force"; break;
    }
    ERR_clear_error();
    return {"rcode=" + code + "||" + words, "BROKER " + code + ' ' + OneLine(f.TxnCode) + ' ' + OneLine(content)};
}

// Goes through the customer's certificates until one is in good standing. Otherwise the last one
// decides: expired and then revoked gives "23", revoked and then valid gives "0".
Answer Registry::Status(const std::string& userId) const
{
    std::string code = "11"; // no certificate registered for the customer
    for (const auto& c : d_->certs) {
        if (!SameId(SubjectEntry(c.get(), NID_commonName), userId)) continue;
        const Verdict v = d_->Standing(c.get(), userId, NID_commonName);
        if (v == Verdict::Ok) {
            // "31" depends on the ids given to Expiring, not on the certificate's end date.
            code = d_->expiring.count(Upper(userId)) ? "31" : "0";
            break;
        }
        // The id already matched above, so only Revoked, Expired and NotYet can get here.
        code = v == Verdict::Revoked ? "23" : "25";
    }
    ERR_clear_error();
    return {"CASTATUS=" + code, "STATUS " + code + ' ' + OneLine(userId)};
}

} // namespace casim
