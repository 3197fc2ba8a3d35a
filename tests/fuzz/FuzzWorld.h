#pragma once
// What the fuzz targets share: one input cut into records, the program
// settings an input may pick, and small worlds of instruments, accounts and
// books that a target sets up once and starts afresh for every input. After
// the records the books are walked: every entry's order is read and the
// books are checked against each other, so an entry left behind by a record
// that raised shows under AddressSanitizer or fails a check.
//
// Everything that depends on how the program owns and creates its state is
// here, so the targets stay short.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/core/Services.h"
#include "model/market/StkDefs.h"
#include "model/trading/XOdrDefs.h"

class TWenloXml;

namespace fuzz {

// The input cut at every '\n' (a '\r' before it dropped); empty records are
// left out.
QList<QByteArray> Records(const uint8_t* data, size_t size);

// Settings are reset to the program's defaults for every input. A first
// record that starts with '!' picks others and is taken out: '8' edition 98,
// '0' edition 0, '1' edition 1, 'N' night session, 'D' demo mode.
void ApplySettings(QList<QByteArray>& records);

// Ends the process with a message when a walk finds the books inconsistent.
void Check(bool ok, const char* what);
// A target's own rule broken: a trap, so the fuzzer keeps the input.
inline void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

// The application object the gateway code needs (timers, sockets), made once
// under the target's name.
void EnsureApp(const char* name);
// Log and error lines dropped: the parsers run, not the program's sinks.
void DropSinks();

// A folder of the process for a target's files, with a trailing '/'; in
// memory where the machine has it (/dev/shm): the readers sync what they
// save, which on a busy disk costs far more than the reading.
QString MemoryTempDir(const char* name);

// Reads a value so the compiler keeps the read.
void Touch(const QString& s);
void Touch(std::initializer_list<int64_t> values);
inline void Touch(int64_t value) { Touch({value}); }

// A record's text as the wire's code page carries it.
QString FromWire(const QByteArray& bytes);

class FuzzGateway : public IGatewayServices {
public:
    QString ErrText(const QString& code) const override { return errTexts.value(code); }
    QString ExternalIP() const override { return QStringLiteral("10.1.2.3"); }
    TDateTime TradingDate() const override;
    TDateTime GatewayClock() const override;
    TStk* FindEStk(const QString&) const override { return nullptr; }
    QHash<QString, QString> errTexts;
};

// A market of a few stocks of every level type, the order types and the
// gateway; fresh stock books and accounts for every input.
class StkWorld {
public:
    static StkWorld& Get();

    void Begin();
    // The account of a record's branch and account number; nullptr when
    // none is loaded (the constructors take that too).
    TAcc* FindAcc(const QString& branch, const QString& accNo) const;
    // An order a constructor returned (the order store owns it).
    void Keep(TOdr* odr) { made_.insert(odr); }
    // Walks and checks the books, then frees the input's orders.
    void End();

    TMarket& Market() { return *market_; }

private:
    StkWorld();
    void Walk(std::set<TOdr*>& all);

    std::unique_ptr<TMarket> market_;
    FuzzGateway gateway_;
    std::vector<std::unique_ptr<TAcc>> accs_;
    std::unique_ptr<TAccList> list_;
    std::set<TOdr*> made_;
};

// Listed futures, spreads, options and foreign instruments, the gateway and
// the login; fresh lists, derivative books and accounts for every input (a
// report may file a foreign month, which must not reach the next input).
class XWorld {
public:
    static XWorld& Get();

    void Begin();
    // The account a record's branch and account number name, else the
    // first one (the report handler only passes accounts it knows).
    TXAcc* AccFor(const QString& branch, const QString& accNo) const;
    void Keep(TXOdr* odr) { made_.insert(odr); }
    void End();

private:
    XWorld();
    void Walk(std::set<TXOdr*>& all);

    FuzzGateway gateway_;
    std::vector<std::unique_ptr<TXAcc>> accs_;
    std::set<TXOdr*> made_;
};

// The domestic product lists of one input: families, futures, spreads and
// options, with two flow groups; freed with their instruments at the end.
class DomesticLists {
public:
    DomesticLists();
    ~DomesticLists();
    DomesticLists(const DomesticLists&) = delete;
    DomesticLists& operator=(const DomesticLists&) = delete;
};

// The foreign lists of one input, with one symbol mapping; freed with their
// instruments at the end.
class ForeignLists {
public:
    ForeignLists();
    ~ForeignLists();
    ForeignLists(const ForeignLists&) = delete;
    ForeignLists& operator=(const ForeignLists&) = delete;
};

// A loaded 9500 / 9000 report element: the record's text with its ret node
// named "ack". False when it is no XML.
bool LoadReport(TWenloXml& xml, const QByteArray& record);

// The stock and derivative books of the program state walked: no order
// both accepted and failed, every accepted one found by its key and in its
// account's book.
void CheckProgramBooks();

// Into the program state, which owns them: the stocks 2330, 2317, 1101 and
// 0050, the stock accounts 9A9-0012345 and 9A9-0054321, the futures
// accounts 098-0012345 and F01-0012345, TXF 202601, a TXO call and the
// foreign future CMENQ 202603 (the accounts and instruments the report
// fixtures name). The accounts made are added to made when given.
void FillReportState(std::vector<TAccObj*>* made = nullptr);

// The program state for one input: made by the first, put back to as new
// after each (ResetQELObj), so an input pays for what it fills, not for the
// holdings worker's thread and the market's slots.
class ScopedState {
public:
    ScopedState();
    ~ScopedState();
    ScopedState(const ScopedState&) = delete;
    ScopedState& operator=(const ScopedState&) = delete;
};

// The program state for a target whose code fills only the market's stocks,
// the domestic and foreign instruments with their families and the
// reference-file lists: made by the first input, and after each only those
// are emptied, in the order the program frees them. Putting back the whole
// state (books, accounts, order types, slots) cost more than a short input.
class RefFileState {
public:
    RefFileState();
    ~RefFileState();
    RefFileState(const RefFileState&) = delete;
    RefFileState& operator=(const RefFileState&) = delete;
};

} // namespace fuzz
