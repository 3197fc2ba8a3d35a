/*
 * Builds the fixed start of the session's requests, either as a header or as an XML element, both
 * under the same request number.
 */
#include "gateway/link/SessionHeader.h"

THeader SessionHeader(const QString& txId, int bodyLen)
{
    THeader h;
    h.setReqNo(QString::fromLatin1(kSessionReqNo));
    h.setTxId(txId);
    h.setRetCode(QStringLiteral("000000"));
    h.setBodyLen(bodyLen);
    return h;
}

THeader SessionHeader(const QString& txId, int bodyLen, const QString& branchId, const QString& accNo,
                      const QString& pw)
{
    // The shorter overload sets the common fields, so both headers stay alike; bodyLen is passed
    // on unchecked.
    THeader h = SessionHeader(txId, bodyLen);
    h.setBranchId(branchId);
    h.setAccNo(accNo);
    h.setPW(pw);
    return h;
}

TReq SessionReq(const QString& gateFunc)
{
    TReq req(QStringLiteral("req"));
    req.set_sys_code(AP_ID);
    req.set_request_no(QString::fromLatin1(kSessionReqNo));
    req.set_gate_func(gateFunc);
    return req;
}
