#pragma once
// The report journal: every acknowledgement and fill record of a report
// stream is kept in a per-day file of its trade category, so a restart on
// the same day replays the day before the streams resume after the last
// line number.
//
// Journal file: UTF-8 without byte-order mark, one whole report frame (0x02
// to 0x03) a line, CR LF after every line, appended only. The main thread
// hands records over with Add; a writer thread writes what is waiting every
// 100 ms, one write per category, so the report rate never becomes a file
// write rate.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "model/core/TradeCategory.h"


// A set of trade categories (a login enables a subset).
class TTradeCategorys {
public:
    constexpr TTradeCategorys() = default;
    constexpr TTradeCategorys(std::initializer_list<TTradeCategory> cats)
    {
        for (TTradeCategory c : cats) bits_ |= uint8_t(1u << c);
    }
    constexpr bool Has(TTradeCategory c) const { return bits_ & (1u << c); }
    constexpr void Include(TTradeCategory c) { bits_ |= uint8_t(1u << c); }
    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr bool operator==(const TTradeCategorys&) const = default;

private:
    uint8_t bits_ = 0;
};

// "Stk", "EStk", "Ftr", "ExFtr": file names and log lines.
QString TradeCategoryTag(TTradeCategory c);
// "證券", "興櫃", "期貨", "外期": what the person reads.
QString TradeCategoryName(TTradeCategory c);

// folder + tag + the program-clock date "yyyymmdd" + "-" + branch + "-" +
// login id + ".tmp"; folder ends with "/".
QString GetAckMatFileName(const QString& aAckMatPath, const QString& aBranchID, const QString& aLoginID,
                          TTradeCategory c);

// The stream line number a record carries: attribute lineno of an XML
// record (xmlRecords, [Params] IsXML, and always for foreign futures), else
// characters 2-8 of the fixed-width record; 0 when unreadable.
int AckMatRecordLineno(TTradeCategory c, const QString& aAckMatStr, bool xmlRecords);

// The last line of a journal file as the whole file read as lines would
// give it (a line ends at CR LF, LF or CR; a line break at the very end adds
// no line), read from the end in chunks of the given size. False when the
// file is missing, unreadable or empty.
bool ReadLastJournalLine(const QString& path, QByteArray& line, qint64 chunk = 4096);
// The line number of a journal's last line (the XML reader's lineno of its
// "ack" element for XML journals); 0 when there is none or it is unreadable.
int JournalLastLineno(const QString& path, TTradeCategory c, bool xmlRecords);

class TAckMatThread {
public:
    // For each category of aTCS, LastLineno starts from the last line of
    // the day's journal when there is one. The writer starts at once unless
    // CreateSuspended; Start starts it then. aXmlRecords: the stock and
    // futures streams send XML records ([Params] IsXML).
    TAckMatThread(const QString& aAckMatPath, TTradeCategorys aTCS, const QString& aLoginID,
                  const QString& aBranchID, bool aXmlRecords, bool CreateSuspended = false);
    // Writes what is still waiting, then closes the journals.
    ~TAckMatThread();
    TAckMatThread(const TAckMatThread&) = delete;
    TAckMatThread& operator=(const TAckMatThread&) = delete;

    // Main thread: journals one record and raises LastLineno to its line
    // number. A record of a category that is not journalled is logged and
    // left out.
    void Add(TTradeCategory c, const QString& aAckMatStr);
    // Opens the category's journal for appending (created when missing);
    // records added before wait for it. Any thread (the journal loaders).
    void StartAckMat(TTradeCategory c);

    // Highest stream line number journalled; the report streams resume after it.
    int LastLineno(TTradeCategory c) const;
    TTradeCategorys TCS() const { return FTCS; }
    QString FileName(TTradeCategory c) const;

    void Start();

    // Writes what is waiting now (the writer does it every 100 ms). False
    // when a write failed; its lines stay waiting for the next pass.
    bool Flush();
    // File writes made so far (one per category and pass at most).
    qint64 WriteCount() const;

private:
    struct TJournal {
        QStringList AMList;     // waiting, not yet converted
        QByteArray unwritten;   // converted, not yet (wholly) written
        int FAMFile = -1;
        int LastLineno = 0;
    };

    void Execute();

    const TTradeCategorys FTCS;
    const QString FAckMatPath, FBranchID, FLoginID;
    const bool FXmlRecords;

    mutable std::mutex FLock;     // guards AMList and LastLineno
    mutable std::mutex writeLock_;   // guards unwritten, FAMFile, the counters
    std::array<TJournal, kTradeCategoryCount> journals_;
    qint64 writes_ = 0;
    bool failing_ = false;

    std::mutex stopLock_;
    std::condition_variable stopCond_;
    bool stopping_ = false;
    std::thread thread_;
};
