/*
 * Doubles for the quote windows, the feed and the board turn each call they record into one line
 * of text in a list the test owns. They hold that list by reference, so several of them can share
 * it and show the order of calls across them; the list must outlive them all. The makers build
 * instruments that the caller owns, either to keep or to move into a product list. The waiting and
 * log helpers let a test run the event loop until work is done and then read back what was written
 * to disk.
 */
#pragma once
// Recording windows and sources for the market data tests, the instruments
// they are handed, and a program folder with its Logs/ for the feed log.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"

namespace mdkit {

// What the windows and sources were handed, in order, as "who what".
using TCalls = QStringList;

// A null quote is recorded as "null", so a test can see such a call in the list.
inline QString Name(const TQuote* q) { return q ? q->FullID() : QStringLiteral("null"); }

// Stands for an open window: product and stk are what it reports as showing, and either may stay
// null. Neither is owned, so the test keeps them alive.
class TRecordingQuickTrade : public IQuoteWindow {
public:
    TRecordingQuickTrade(TCalls& calls, QString name, TFtrOpt* product = nullptr, TStk* stk = nullptr)
        : calls_(calls),
          name_(std::move(name)),
          product_(product),
          stk_(stk)
    {
    }
    TFtrOpt* FtrOpt() const override { return product_; }
    TStk* Stk() const override { return stk_; }
    // A window named "qt" handed the future TXFA6 adds "qt TXFA6".
    void UpdateW(TQuote* aQuote) override { calls_ << name_ + u' ' + Name(aQuote); }
    // Only the fact of the call is recorded; the pointer is not looked at.
    void UpdateW(TMktInfo*) override { calls_ << name_ + QStringLiteral(" MIS"); }

private:
    TCalls& calls_;
    QString name_;
    TFtrOpt* product_;
    TStk* stk_;
};

class TRecordingX5Best : public IX5BestWindow {
public:
    TRecordingX5Best(TCalls& calls, QString name) : calls_(calls), name_(std::move(name)) {}
    void UpdateW(TFtrOpt* aFtrOpt) override { calls_ << name_ + u' ' + Name(aFtrOpt); }

private:
    TCalls& calls_;
    QString name_;
};

// The lists are public and returned by reference, so a test can fill or clear them at any time and
// the next caller sees the change. The windows in them are not owned.
class TRecordingRegistry : public IQuoteWindows {
public:
    const QList<IQuoteWindow*>& QuickTradeForms() const override { return quickTrade; }
    const QList<IX5BestWindow*>& X5BestForms() const override { return x5Best; }
    QList<IQuoteWindow*> quickTrade;
    QList<IX5BestWindow*> x5Best;
};

class TRecordingFeed : public IFeedSource {
public:
    explicit TRecordingFeed(TCalls& calls) : calls_(calls) {}
    void AddStk(TStk* aStk, const QString& s) override
    {
        // Stock 2330 with s "4" gives "feed stk 2330 4".
        calls_ << QStringLiteral("feed stk ") + Name(aStk) + u' ' + s;
    }
    void AddFtrOpt(TFtrOpt* aFtrOpt) override { calls_ << QStringLiteral("feed ftropt ") + Name(aFtrOpt); }
    void AddMis(const QString& MisID) override { calls_ << QStringLiteral("feed mis ") + MisID; }
    // This request and the two getters below leave no line in the list, so a test cannot count
    // them.
    void StkRequestQuotation(TStk*) override {}
    TMktInfo* MktInfo() const override { return nullptr; }
    Currency GetStkSal(TStk*) override { return Currency(); }
    void ClearAll() override { calls_ << QStringLiteral("feed clear"); }

private:
    TCalls& calls_;
};

class TRecordingBoard : public IQuoteBoardSource {
public:
    explicit TRecordingBoard(TCalls& calls) : calls_(calls) {}
    void AddStk(TStk* aStk) override { calls_ << QStringLiteral("board stk ") + Name(aStk); }
    void AddFtrOpt(TFtrOpt* aFtrOpt) override { calls_ << QStringLiteral("board ftropt ") + Name(aFtrOpt); }

private:
    TCalls& calls_;
};

inline std::unique_ptr<TStk> MakeStk(const QString& id)
{
    TStkMasterRec rec;
    rec.Id = id;
    rec.Name = QStringLiteral("股票");
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    return std::make_unique<TStk>(rec);
}

// A listed future as the base-file loader makes it ("TXF", "202601").
inline std::unique_ptr<TFtr> MakeFtr(const char* code, const QString& yyyymm)
{
    // The constructor takes the code trimmed, while IdYYYYMM below uses the untrimmed result, so
    // any padding stays in that key.
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), yyyymm);
    f->NewId3 = QString::fromLatin1(code);
    // Built from NewId3, which must be set first: TXF with 202601 becomes TXFA6.
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(QString::fromLatin1(code)) + f->YYYYMM;
    return f;
}

// A program folder with its Logs/; Path() ends in "/".
class TFolder {
public:
    TFolder() { QDir().mkpath(dir_.path() + QStringLiteral("/Logs")); }
    QString Path() const { return dir_.path() + QLatin1Char('/'); }
    QString Read(const QString& name) const
    {
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        QFile f(Path() + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
};

// Runs the event loop until done() holds; false when ms pass first.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever ms is.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The feed log's lines without their stamps.
inline QStringList FeedLog(TQface& face)
{
    // The lines are read from the file, so pending ones must be flushed to it first.
    face.FLogs->FlushLogs();
    QFile f(face.FLogs->FileName());
    QStringList out;
    // A log that cannot be opened gives an empty list. Empty lines are skipped, so positions in
    // the result count only lines with text.
    if (f.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.mid(13);
    return out;
}

} // namespace mdkit
