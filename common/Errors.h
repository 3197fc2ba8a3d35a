#pragma once
// The project's exception types. Bad input from a peer, a file or the person
// raises one of these with the system's fixed text; the family says what was
// at fault, so a handler catches the kind it can deal with and lets the rest
// go. A method that must be overridden and was not stays std::logic_error:
// that is the program's fault, not the input's.
#include <QString>
#include <stdexcept>
#include <string>
#include "common/TextUtil.h"

// The root: the fixed text as the person sees it (text()); what() holds the
// same text in UTF-8.
class EQelError : public std::runtime_error {
public:
    explicit EQelError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    explicit EQelError(const std::string& text) : std::runtime_error(text), text_(QString::fromStdString(text)) {}
    explicit EQelError(const char* text) : EQelError(std::string(text)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// ---- Parse: text or records from peers and files that cannot be read ------

class EParseError : public EQelError {
public:
    using EQelError::EQelError;
};

// One value that does not stand for what it should: a number, a date, a
// time or a stock id.
class EConvertError : public EParseError {
public:
    using EParseError::EParseError;
};

// A report record that cannot become an order (too short, unknown type, bad
// session, a field that does not convert).
class EOdrParseError : public EParseError {
public:
    using EParseError::EParseError;
};

// A report whose spread or two-leg instrument does not split into two known
// legs; the handler shows it as a decode error instead of dropping it as a
// repeat.
class EXOdrDecodeError : public EOdrParseError {
public:
    using EOdrParseError::EOdrParseError;
};

// The conversion text of a whole number that does not convert.
inline QString NotAnIntegerText(const QString& text)
{
    return QLatin1Char('\'') + EscapeControls(text) + QStringLiteral("' is not a valid integer value");
}

// Runs a conversion; a value that does not convert raises E with the
// conversion's text, so a record reader reports it as its own parse error.
template <typename E, typename Convert>
auto ConvertOrRaise(Convert&& convert) -> decltype(convert())
{
    try {
        return convert();
    } catch (const EConvertError& e) {
        throw E(e.text());
    }
}

// ---- Request: an order that cannot be put on the wire as it is ------------

class ERequestError : public EQelError {
public:
    using EQelError::EQelError;
};

// A derivative order; Text() gives the message for the order's ErrMsg.
class EXOdrReqError : public ERequestError {
public:
    using ERequestError::ERequestError;
    const QString& Text() const { return text(); }
};

// ---- Lists: an entry the list refuses --------------------------------------

class EListError : public EQelError {
public:
    using EQelError::EQelError;
};

class EListDuplicate : public EListError {
public:
    EListDuplicate() : EListError("String list does not allow duplicates") {}
};

// A report repeats a stock order already accepted or rejected; the report
// handler drops it.
class EOdrDupException : public EListError {
public:
    EOdrDupException() : EListError("") {}
};

// A report repeats a derivative order already known; the report handler
// drops it.
class EXOdrDupException : public EListError {
public:
    EXOdrDupException() : EListError("") {}
};

// ---- Files: a file that cannot be read, created or written ----------------

class EFileError : public EQelError {
public:
    using EQelError::EQelError;
};

// ---- Gateway header: a field that does not fit or does not read -----------

class EHeaderError : public EQelError {
public:
    using EQelError::EQelError;
};

// ---- Certificates: a certificate that does not load or sign, a verification
// the certificate server refuses or cannot be asked ------------------------

class ECertError : public EQelError {
public:
    using EQelError::EQelError;
};

// ---- File transfer: a server that cannot be reached, refuses or falls silent

class EFtpError : public EQelError {
public:
    using EQelError::EQelError;
};
