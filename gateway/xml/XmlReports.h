#pragma once
// The XML futures gateway's acknowledgement and fill reports: one frame at a
// time, on the main thread, as the order worker hands them over. Drops
// repeats and stale sessions, finds the account and the order, applies the
// event to the order, creates orders the client does not hold yet and keeps
// fills whose order is not held yet until that order exists.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "gateway/GatewayServices.h"

class TXAcc;
class TXOdr;
class TXMat;
class TXAccFtrOpt;
class TFtr;
class TOpt;

// What a report asks of the windows besides its order events (those go to
// OrderEvents(): filed, failed, changed, and fills with the tag "99" shown
// or "1" quiet): the order list's first row and the source codes.
class IXmlReportViews {
public:
    virtual ~IXmlReportViews() = default;
    // The order list: takes the order's row out when the first row holds
    // another order; true when a row was taken out.
    virtual bool RemoveRow(TXOdr*) = 0;
    virtual void InsertTopRow(TXOdr*) = 0;
    // The site's two-letter code of a one-character order source; the
    // source itself when the table has none.
    virtual QString SourceCode(const QString&) const = 0;
};

class TXmlReports : public IXmlReportSink {
public:
    // views may be nullptr (no order-list rows, no source codes). The
    // orders it creates announce their changes in OrderEvents().
    explicit TXmlReports(IXmlReportViews* views = nullptr);
    ~TXmlReports() override;
    TXmlReports(const TXmlReports&) = delete;
    TXmlReports& operator=(const TXmlReports&) = delete;

    // The worker's step: the report, then the fills that waited for the
    // order it made known. Errors end the step and are logged.
    void ProcNewXOdr(const QString& line) override;

    // One report. ShowErr lets refusals reach the error list; isShow the
    // window side effects. The acknowledgement number when a new-order
    // report found no order and went to DecodeNewXOdr, else empty. A value
    // that does not convert throws EConvertError; the report's duplicate key
    // is then not kept, so a resend is handled again.
    QString ProcNewXOdr(const QString& aXML, bool ShowErr, bool Other, bool isShow);

    // Creates and files an order from a report; false when an order under
    // the same key is filed already, or the report names no known kind.
    bool DecodeNewXOdr(TXAcc* aXAcc, const QString& aXML, bool isShow);

    // The two-letter source code, or aID itself when the table has none.
    QString GetSourceID(const QString& aID) const;

    // The failed book's key the order of a report would carry; empty when
    // the report makes no order.
    QString ReportKeyFail(TXAcc* aXAcc, const QString& aXML);

    // Fields of a report's duplicate key, in order.
    static QString DupKey(const QString& aXML);

    bool HasAckKey(const QString& key) const { return FAckList.contains(key); }
    qsizetype AckKeyCount() const { return FAckList.size(); }
    // Fills waiting under a five-character acknowledgement number.
    qsizetype ParkedCount(const QString& ordno5) const;
    qsizetype ParkedTotal() const;

private:
    enum class TOutcome { Applied, NotApplied };
    QString Apply(const QString& aXML, bool ShowErr, bool isShow, TOutcome& outcome);
    std::unique_ptr<TXOdr> BuildXOdr(TXAcc* aXAcc, const QString& aXML);
    TXAcc* FindReportAcc(const QString& aXML, QString& accText) const;
    bool LateDropped(const QString& aXML) const;
    void ReplayParked(const QString& ordno5);
    TFtr* FtrOf(const QString& id, const QString& yyyymm, bool log);
    TOpt* OptOf(const QString& id, const QString& yyyymm, const QString& strike, bool call);
    // The report as its log lines show it, escaped once for all of them.
    const QString& Shown(const QString& aXML);

    IXmlReportViews* views_;
    QSet<QString> FAckList;
    // Fills parked by five-character acknowledgement number, oldest first.
    QHash<QString, QStringList> FProcXOdrs;
    QString replayKey_;
    // The report last shown and its escaped text; the copy keeps its
    // buffer, so the same buffer means the same text.
    QString shownOf_, shown_;
};
