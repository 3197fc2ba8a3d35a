#pragma once
// TCert: the customer's certificate for one account, as loaded from the file
// the user chose, with its identity number, serial number and validity, and
// the signatures the certificate server checks. Three back-ends exist; the
// site settings fix one for the run (SignMode). Main thread.
#include <QString>
#include <cstdint>
#include <memory>

class TAccObj;
class TfrmDWQFSCAPI;

enum class TSignMode {
    Control,      // [Params] FSCAPI: the broker's signing control, a PFX file
    SecondBroker, // DWQFSCAPI (FSCAPI off): the second broker's signing object, a PFX file
    Library,      // neither: "certsig.p12" in a folder, through the certificate library
};
TSignMode SignMode();

class TCert {
public:
    // The file of library mode, in the folder given.
    static const QString P12FileName;

    // Loads the certificate of aCertPath (a PFX file, or in library mode the
    // folder) with the PIN; aID is the account holder's identity number.
    // Throws ECertError with the text to show (EFileError when library
    // mode cannot open the file). The PIN never reaches the log.
    TCert(const QString& aCertPath, const QString& aPin, const QString& aID);
    ~TCert();
    TCert(const TCert&) = delete;
    TCert& operator=(const TCert&) = delete;

    // The signature of the text as the certificate server of the mode
    // expects it: control mode escaped for a URL query, second-broker mode
    // PKCS#7 Base64 on one line, library mode lower-case hexadecimal. A
    // signature that cannot be made throws ECertError; nothing empty is
    // ever returned.
    QString GetSignature(const QString& aTradeText);

    const QString& SerialNo() const { return FSerialNo; }
    // The serial number without its trailing "0" characters.
    QString ShortSerialNo() const;
    const QString& IdNo() const { return FIdNo; }
    const QString& ValidFrom() const { return FValidFrom; }
    const QString& ValidTo() const { return FValidTo; }
    const QString& CertFile() const { return FCertFile; }
    // Second-broker mode: the certificate's own host of the signing object.
    TfrmDWQFSCAPI* DWQ_FSCAPI() const { return FDWQFSCAPI.get(); }

    // The account the certificate was registered for, where the creator sets it.
    TAccObj* AccObj = nullptr;

private:
    // The buffers the certificate library hands out (library mode); freed
    // through it, also when loading stops half-way.
    struct TLibBuffers {
        ~TLibBuffers();
        uint8_t* FCertificate = nullptr;
        uint8_t* FPrivateKey = nullptr;
        uint8_t* FCertChain = nullptr;
        uint8_t* FCrlSeq = nullptr;
        int FlenCertificate = 0;
        int FlenPrivateKey = 0;
        int FlenCertChain = 0;
        int FlenCrlSeq = 0;
    };

    void LoadControl(const QString& aPin);
    void LoadSecondBroker(const QString& aPin, const QString& aID);
    void LoadLibrary(const QString& aPin);
    QString SignControl(const QString& aTradeText);
    QString SignSecondBroker(const QString& aTradeText);
    QString SignLibrary(const QString& aTradeText);

    TSignMode FMode;
    TLibBuffers FLib;
    QString FCertFile;
    QString FPin;
    QString FSerialNo;
    QString FIdNo;
    QString FValidFrom;
    QString FValidTo;
    std::unique_ptr<TfrmDWQFSCAPI> FDWQFSCAPI;
};

// Control mode's escaping of a signature for a URL query: a blank as "+",
// letters, digits and "*-.@_" kept, every other UTF-16 unit as "%" and its
// code in upper-case hexadecimal (at least two digits).
QString QueryEscape(const QString& text);
