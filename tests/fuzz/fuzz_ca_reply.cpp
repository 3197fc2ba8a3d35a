// Fuzz target: what the certificate code reads from a certificate server's
// reply: the control-mode code before "|", the second broker's "rcode=" and
// "CASTATUS=" codes and its refusal parts, library mode's 4-character result,
// and the words each code turns into; each mode's success follows its code.
//
// Input: the reply's bytes, read in the program's code page as the client
// reads them.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "common/AnsiCodec.h"
#include "shell/certs/CAServer.h"
#include "shell/certs/CertErrTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = FromAnsi(reinterpret_cast<const char*>(data), qsizetype(size));

    const int code = ControlReplyCode(reply);
    if (code == 0 && !reply.contains(QLatin1Char('|'))) __builtin_trap();
    if (ControlReplyPasses(reply) != (code == 0)) __builtin_trap();
    FSCAPIErrText(code);

    const QString rcode = QStringLiteral("rcode=");
    const bool passed = CodeAfterIsZero(reply, rcode);
    if (passed) {
        if (!reply.contains(QStringLiteral("rcode=0"))) __builtin_trap();
        // Nothing but zeros up to the first character that is no ASCII digit.
        for (qsizetype i = reply.indexOf(rcode) + rcode.size();
             i < reply.size() && reply[i] >= u'0' && reply[i] <= u'9'; ++i)
            if (reply[i] != u'0') __builtin_trap();
    }
    const TCARefusal refusal = ReadRefusal(reply);
    if (refusal.Code.contains(QStringLiteral("||"))) __builtin_trap();
    if (!refusal.Rest.isEmpty() && !refusal.Rest.startsWith(QStringLiteral("||"))) __builtin_trap();
    CodeOrMinus1(refusal.Code);

    if (CAStatusCode(reply).size() > 2) __builtin_trap();
    CodeAfterIsZero(reply.toUpper(), QStringLiteral("CASTATUS="));

    const QString result = EKeyResult(reply);
    if (result.size() > 4) __builtin_trap();
    if (EKeyResultPasses(reply) != (result == QStringLiteral("0000"))) __builtin_trap();
    if (!EKeyServerErrText(result).startsWith(QStringLiteral("錯誤代碼: "))) __builtin_trap();
    return 0;
}
