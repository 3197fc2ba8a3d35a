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
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <unordered_set>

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

// The line number of a report record (STX ... ETX as text) when the record
// is well formed, else 0. Fixed-width: characters 2-8 a number, 9-11 "ACK"
// or "MAT", as the stream and the record parsers read them. XML: an "ack"
// element as the record parsers load it, with a numeric lineno (also for a
// record of XML shape in a fixed-width category). Either way
// the code-page bytes must all have made characters (no U+FFFD).
int WellFormedLineno(TTradeCategory c, QStringView record, bool xmlRecords);
// The same for a line that is plain ASCII (no conversion needed).
int WellFormedLineno(TTradeCategory c, QByteArrayView asciiRecord, bool xmlRecords);

// The number a well-formed record counts for in its journal's resume point,
// read by the journal's own form: the lineno of an XML journal's record,
// characters 2-8 of a fixed-width journal's. The XML futures gateway's
// records in a fixed-width futures journal are kept and replayed but count
// for nothing (0): their numbers are of another series.
int ResumeLineno(TTradeCategory c, QStringView record, bool xmlRecords);
// Whether a record is of its journal's own form, so that its number
// (WellFormedLineno) is its ResumeLineno; cheap, by its shape only.
bool OfJournalForm(TTradeCategory c, QStringView record, bool xmlRecords);
bool OfJournalForm(TTradeCategory c, QByteArrayView asciiRecord, bool xmlRecords);

// The resume point of a journal file: the ResumeLineno of its last line,
// whatever the lines before it hold (0 when that line is empty, not well
// formed, or of the other form, as the XML futures gateway's records in a
// fixed-width futures journal are). seen gets a key per well-formed line
// (see JournalLineKey) and numbers its ResumeLineno, when given.
int JournalResumeLineno(const QString& path, TTradeCategory c, bool xmlRecords,
                        std::unordered_set<size_t>* seen = nullptr, std::unordered_set<int>* numbers = nullptr);
// The non-empty lines of a journal's text (UTF-8), in file order, each
// with its numbers and whether a replay takes it (well formed). resume gets
// the resume point (the last line's, an empty line included) when given.
struct TJournalLine {
    QByteArrayView text;
    bool ascii = true;
    int lineno = 0;       // WellFormedLineno
    int resumeLineno = 0; // ResumeLineno
    bool taken = false;
};
QList<TJournalLine> JournalLines(QByteArrayView all, TTradeCategory c, bool xmlRecords, int* resume = nullptr);
// Key of a journalled line: its number and its text as the journal holds it (UTF-8).
size_t JournalLineKey(int lineno, QByteArrayView utf8);

// The last line of a journal file as the whole file read as lines would
// give it (a line ends at CR LF, LF or CR; a line break at the very end adds
// no line), read from the end in chunks of the given size. False when the
// file is missing, unreadable or empty.
bool ReadLastJournalLine(const QString& path, QByteArray& line, qint64 chunk = 4096);
// The resume point as JournalResumeLineno gives it, from the file's tail
// only.
int JournalLastLineno(const QString& path, TTradeCategory c, bool xmlRecords);

class TAckMatThread {
public:
    // For each category of aTCS, LastLineno starts from the last line of
    // the day's journal when there is one (JournalResumeLineno). The writer starts at once unless
    // CreateSuspended; Start starts it then. aXmlRecords: the stock and
    // futures streams send XML records ([Params] IsXML).
    TAckMatThread(const QString& aAckMatPath, TTradeCategorys aTCS, const QString& aLoginID, const QString& aBranchID,
                  bool aXmlRecords, bool CreateSuspended = false);
    // Writes what is still waiting, then closes the journals.
    ~TAckMatThread();
    TAckMatThread(const TAckMatThread&) = delete;
    TAckMatThread& operator=(const TAckMatThread&) = delete;

    // Main thread: journals one record; LastLineno becomes its number when
    // that is larger, whatever lines came before. A record of a category
    // that is not journalled is logged and left out; so is one that is not
    // well formed (also listed) and one already journalled with the same
    // number and text. A number journalled before with other text is
    // journalled all the same and logged. True when the record was
    // journalled.
    bool Add(TTradeCategory c, const QString& aAckMatStr);
    // Opens the category's journal for appending (created when missing);
    // records added before wait for it. Any thread (the journal loaders).
    void StartAckMat(TTradeCategory c);

    // The journal's last line number at start, raised by every larger
    // number journalled since; the report streams resume after it.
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
        QStringList AMList;   // waiting, not yet converted
        QByteArray unwritten; // converted, not yet (wholly) written
        int FAMFile = -1;
        int Last = 0;                    // LastLineno
        std::unordered_set<size_t> Seen; // JournalLineKey of the lines journalled
        std::unordered_set<int> Numbers; // their ResumeLineno
    };

    void Execute();

    const TTradeCategorys FTCS;
    const QString FAckMatPath, FBranchID, FLoginID;
    const bool FXmlRecords;

    mutable std::mutex FLock;      // guards AMList and LastLineno
    mutable std::mutex writeLock_; // guards unwritten, FAMFile, the counters
    std::array<TJournal, kTradeCategoryCount> journals_;
    qint64 writes_ = 0;
    bool failing_ = false;

    std::mutex stopLock_;
    std::condition_variable stopCond_;
    bool stopping_ = false;
    std::thread thread_;
};
