#pragma once
// Foreign futures and options: the instruments made from the foreign
// contract-month file ("MHSTB"), their lists and finders, prices in points
// and fractions of a price base (32nds and the like), the message-bus symbol,
// the PATS contract and "009" request, and the id maps between our product
// ids and those of PATS and the message bus.
//
// Fraction prices are held as decimals: the integer part is whole points and
// the first three decimals the count of fractions, so 112 and 5/32 is 112.005.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include "common/Currency.h"
#include "model/market/FtrDefs.h"
#include "common/KeyedList.h"
#include "model/market/QuoteDefs.h"

// ---- Fraction prices ------------------------------------------------------

// Whole points and fraction count of a price in the held form.
struct TExFracPrice {
    int64_t Points = 0;
    int64_t Fracs = 0;
};
TExFracPrice SplitExPrice(Currency price);

// The text of the price n ticks away from price, in the product's quoting
// format: decimal ("4012.25"), 32nds ("112'05"), or parts of a 32nd
// ("112'05.5" for 64ths); pBase 0 means decimal prices.
QString ExPriceByPtr(int n, Currency price, Currency tkpnt, int pBase);
// The decimal value of a price (fractions converted): 112.01 in 32nds is 112.3125.
double ExCalcPrice(Currency price, int pBase);

// ---- Id maps --------------------------------------------------------------

// Width of each half of a map key (source exchange, source commodity).
constexpr int MapKeyPartWidth = 20;
// Exchange (20) + commodity (20).
QString MapKey(const QString& exchange, const QString& commodity);
// The map key of a product id: exchange code (characters 1-3) and commodity (4-9).
QString MapKeyOfProductId(const QString& productId);

class TMapping {
public:
    QString sourceId;  // source exchange padded to 20 + source commodity padded to 20
    QString Exchange;  // target exchange
    QString Commodity; // target commodity
    int Mul = 1;       // multiplier
    int Method = 1;
};

// Rows keyed by sourceId, sorted; the map owns its rows.
class TMappings {
public:
    TMappings() = default;
    TMappings(const TMappings&) = delete;
    TMappings& operator=(const TMappings&) = delete;

    // A row that exists takes the new targets only when the new commodity is
    // not blank; a new row reads multiplier and method from their texts (1
    // when unreadable).
    void AddMapping(const QString& srcExchange, const QString& srcCommodity, const QString& dstExchange,
                    const QString& dstCommodity, const QString& mulText, const QString& methodText);
    TMapping* FindMappingById(const QString& aSourceId) const;
    TMapping* GetMapping(int index) const { return rows_.object(index); }
    int Count() const { return int(rows_.count()); }
    void Clear()
    {
        rows_.clear();
        ++generation_;
    }
    // Changes with every row added or changed, so indexes built on the map
    // know when to rebuild.
    uint64_t Generation() const { return generation_; }

private:
    OwningKeyedList<TMapping> rows_{true, Duplicates::Ignore, false};
    uint64_t generation_ = 0;
};

class TExFtrMapping {
public:
    TMappings R62Pats; // our product ids -> PATS ids
    TMappings Pats2R6; // PATS ids -> ours
    TMappings R62VYN;  // our product ids -> message-bus ids
    TMappings VYN2R6;  // message-bus ids -> ours
};

// Created at start by the main window and kept to the end; nullptr before.
extern TExFtrMapping* ExFtrMapping;

// ---- Foreign contract-month file ("MHSTB") --------------------------------

namespace MHSTB {
struct Field {
    int pos;
    int len;
};                          // 1-based byte position and width
constexpr Field Kind{1, 1}; // "1" future, "2" option
constexpr Field ProductId{2, 9};
constexpr Field YYYYMM{11, 6};
constexpr Field StrikeInt{17, 6}; // options
constexpr Field StrikeDec{23, 4}; // options, 4 decimal digits
constexpr Field CallPut{27, 1};   // options, "C" call, else put
constexpr Field OptKey{2, 26};    // options: id, month, strike, call/put
constexpr Field TDate{28, 8};
constexpr Field Mcode{36, 3};
constexpr Field Otamt{39, 10};
constexpr Field Dtamt{49, 10};
constexpr Field TKPNT{59, 8};  // tick x 1,000,000
constexpr Field TKAMT{67, 12}; // tick value x 1,000,000
constexpr Field PBase{79, 3};
constexpr Field BDate{82, 8};
constexpr Field EDate{90, 8};

constexpr char FutureKind = '1';
constexpr char OptionKind = '2';

// The field's bytes decoded; a short line gives what is there.
QString Text(const QByteArray& line, Field f, bool trimmed = true);
// Text(line, f).toLongLong(ok), without the text where the field is ASCII.
qint64 Number(const QByteArray& line, Field f, bool* ok);
// "x 1,000,000" fields: 1 (a millionth) when unreadable.
Currency Micros(const QByteArray& line, Field f);
// The price base: 0 when unreadable or negative.
int PriceBase(const QByteArray& line);
} // namespace MHSTB

// ---- Foreign future -------------------------------------------------------

class TExFtr : public TFtrOpt {
public:
    // Widths of the parts of IdYYYYMM.
    static constexpr int IdWidth = 9;
    static constexpr int MonthWidth = 6;
    // Above this many rungs a ladder is refused (the tick is too small for the prices).
    static constexpr int MaxLadderRungs = 1000000;
    // A fraction ladder spans this many ticks either side of the reference.
    static constexpr int FracLadderHalfSpan = 1000;

    // From a line of the foreign contract-month file.
    explicit TExFtr(const QByteArray& line);
    // The IdYYYYMM a future of that line is filed under.
    static QString KeyOfLine(const QByteArray& line);
    // From a product id and contract month; tick, tick value and price base
    // come from the product's first listed month in ExFtrList.
    TExFtr(const QString& id, const QString& yyyymm);
    // The IdYYYYMM (and FullID) that constructor gives.
    static QString KeyOf(const QString& id, const QString& yyyymm);

    // A tick of zero or one so small that the ladder would exceed
    // MaxLadderRungs leaves the ladder empty and says so once in the error list.
    void CreatePriceList() override;
    // Stores a changed value; foreign futures do not blink.
    void WriteDirty(bool v) override;

    QString FullID() const override { return IdYYYYMM; }
    QString GetIDFormat1() const override { return Id + u'-' + YYYYMM; }
    QString GetNameFormat1() const override { return Name() + u'(' + FullID() + u')'; }

    QString GetPriceByPtr(int n, Currency price) const { return ExPriceByPtr(n, price, TKPNT, PBase); }
    // The same, but "0" gives an empty text.
    QString GetPriceByPtrDef(int n, Currency price) const;
    double GetCalcPrice(Currency price) const { return ExCalcPrice(price, PBase); }
    // Message-bus symbol: mapped commodity + month letter + year digit ("ESZ6").
    QString GetVYNID() const;
    // "MAR26".
    QString GetPatsContract() const;
    // The "009" frame: STX, header, 70-byte body, ETX. It carries the request
    // password: send it, never log it.
    QByteArray Get009ReqPats() const;

    bool LadderRefused() const { return FLadderRefused; }
    // A decimal ladder built before the first trade stands around the
    // reference alone; once a trade has come it is built again around both
    // (true when it was). Main thread: the windows read the ladder.
    bool RebuildLadderAfterFirstTrade();
    // Counts the ladders built, so a window sees its ladder was replaced.
    int LadderBuilds() const { return FLadderBuilds; }

    QString Id;        // product id, trimmed
    QString IdYYYYMM;  // key: id (9) + YYYYMM (6)
    QString CTypeName; // caption of the family's commodity type
    QString TDate, Mcode, Otamt, Dtamt;
    Currency TKPNT; // tick (in fractions for a fraction product)
    Currency TKAMT; // value of one tick
    int PBase = 0;  // 0 decimal prices, else fractions per point
    QString BDate, EDate;

private:
    void InitPrices();
    void RefuseLadder(const QString& why);
    void BuildFracLadder();
    void BuildDecimalLadder();

    bool FLadderRefused = false;
    bool FLadderBeforeTrade = false;
    int FLadderBuilds = 0;
};

// ---- Foreign option -------------------------------------------------------

class TExOpt : public TFtrOpt {
public:
    static constexpr int KeyWidth = 26;

    // From a line of the foreign contract-month file.
    explicit TExOpt(const QByteArray& line);
    // The Key an option of that line is filed under.
    static QString KeyOfLine(const QByteArray& line);

    // Foreign options have no ladder.
    void CreatePriceList() override {}
    void WriteDirty(bool v) override;

    QString FullID() const override { return Key; }
    QString CPStr() const { return CP == cpCall ? QStringLiteral("C") : QStringLiteral("P"); }

    QString Id;      // product id, trimmed
    Currency SPrice; // strike
    TCP CP = cpPut;
    QString Key; // id, month, strike and call/put as in the line (26)
    QString SPriceStr;
    Currency TKPNT;
    Currency TKAMT;
    int PBase = 0;
};

// ---- Lists ----------------------------------------------------------------

// Keyed by IdYYYYMM; owns its futures.
class TExFtrList : public TOwningInstrumentList<TExFtr> {
public:
    explicit TExFtrList(bool sorted = false)
        : TOwningInstrumentList<TExFtr>(sorted, sorted ? Duplicates::Ignore : Duplicates::Accept)
    {
    }

    // Returns the future filed under its IdYYYYMM: this one, or in a sorted
    // list the one already there (this one is then freed).
    TExFtr* AddExFtr(std::unique_ptr<TExFtr> ftr);
    TExFtr* GetExFtr(int i) const { return Item(i); }
    TExFtr* FindExFtr(const QString& idYYYYMM) const { return Find(idYYYYMM); }
    // The id is cut or padded to 9.
    TExFtr* FindExFtr(const QString& id, const QString& yyyymm) const;
    // The first future in list order whose GetVYNID is the symbol.
    TExFtr* FindVYNID(const QString& symbol) const;
    // Product id of the first entry of that commodity code; the code itself when none.
    QString FindPID(const QString& commodity) const;
    // True when some key begins with the exchange code.
    bool FindExchange(const QString& exchange) const;
    // Replaces list with the YYMM of the product's futures, sorted and distinct.
    void GetYYMMById(const QString& id, QStringList& list) const;

    KeyedList<QString> IdNames{true, Duplicates::Error};

private:
    // Symbol -> first future of it; rebuilt when the list or the map changes.
    mutable QHash<QString, TExFtr*> vynIndex_;
    mutable int vynIndexCount_ = -1;
    mutable const TExFtrMapping* vynIndexMap_ = nullptr;
    mutable uint64_t vynIndexGeneration_ = 0;
};

// Keyed by Key; owns its options.
class TExOptList : public TOwningInstrumentList<TExOpt> {
public:
    explicit TExOptList(bool sorted = false)
        : TOwningInstrumentList<TExOpt>(sorted, sorted ? Duplicates::Error : Duplicates::Accept)
    {
    }

    // Files under Key unless that key is present; returns the option filed,
    // nullptr (the option freed) when the key was there.
    TExOpt* AddExOpt(std::unique_ptr<TExOpt> opt);
    TExOpt* GetExOpt(int i) const { return Item(i); }
    TExOpt* FindExOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp) const;
    // Replaces list with the strikes (distinct, ascending by value) of the
    // product's options of "20" + yymm.
    void GetSPriceById(const QString& id, const QString& yymm, QStringList& list) const;
    // Replaces list with the distinct YYMM of the product's options, sorted.
    void GetYYMMById(const QString& id, QStringList& list) const;
};

// The key of a foreign option: id (9), month (6), strike integer part (6,
// zeros on the left), strike decimals (4), "C" or "P".
QString ExOptKey(const QString& id, const QString& yyyymm, Currency strike, TCP cp);

// Created at start (CreateExFtrOptLists) and kept to the end; nullptr
// before. Each list owns its instruments.
extern TExFtrList* ExFtrList;
extern TExOptList* ExOptList;

// Creates ExFtrList, ExOptList (sorted) and ExFtrMapping when missing, and
// lets FindQuote reach the foreign futures by IdYYYYMM. Called after the
// domestic lists so look-ups keep their order.
void CreateExFtrOptLists();
// Frees the lists, their instruments and the maps (tests and shutdown).
void FreeExFtrOptLists();
