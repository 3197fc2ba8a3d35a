#pragma once
// The session's own requests (login, host time, trading day, reference files,
// account queries) all carry one request number; the replies are matched by
// their function, not by it. These builders give the fixed part of such a
// request; the caller adds who asks and what.
#include <QString>

#include "common/Header.h"
#include "common/WenloXml.h"

inline constexpr const char* kSessionReqNo = "99999999";

// A fixed-form header: kSessionReqNo, the function, return code "000000" and
// the body length; branch, account and password blank.
THeader SessionHeader(const QString& txId, int bodyLen);
// The same with branch, account and password (blank when pw is empty). A
// field of the wrong length throws as the header's own writer does.
THeader SessionHeader(const QString& txId, int bodyLen, const QString& branchId, const QString& accNo,
                      const QString& pw = QString());
// An XML request element "req": AP_ID, kSessionReqNo and the gate function.
TReq SessionReq(const QString& gateFunc);
