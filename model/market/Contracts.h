#pragma once
// Product families (TContract), trading-period groups (TFlowGroup) and the
// records of the product base files: the 100-byte P09 product record, the
// P08 futures and options lines and the foreign product-family line. Lines
// are Big5 byte texts read by 1-based byte position; names are decoded.
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include "model/market/FtrDefs.h"

// ---- Base-file layouts ------------------------------------------------------

namespace P08 {
// 1-based byte positions and widths of the P08 lines.
struct Field {
    int pos;
    int len;
};
constexpr Field ShortCode{1, 3};
constexpr Field YYYYMM{11, 6};
constexpr Field Strike{17, 9};  // options, 4 implied decimals
constexpr Field CallPut{26, 1}; // options, "C" call, else put
constexpr Field Ceil1{43, 9};
constexpr Field Floor1{52, 9};
constexpr Field RefPrice{61, 9};
constexpr Field Ceil2{70, 9};
constexpr Field Floor2{79, 9};
constexpr Field Ceil3{88, 9};
constexpr Field Floor3{97, 9};
constexpr Field Locator{108, 1}; // decimals of the price fields
constexpr Field FlowGroupId{114, 2};
constexpr Field StrikeLocator{124, 1};

// The bytes of a field, as Latin-1 text (blank-trimmed when asked); a line too
// short gives what is there.
QString Text(const QByteArray& line, Field f, bool trimmed = true);
// A price field: digits x 10^-locator. Returns false when it is not a number.
bool Price(const QByteArray& line, Field f, int locator, Currency& out);
// The decimal locator; throws EParseError when it is not a digit.
int PriceLocator(const QByteArray& line);
} // namespace P08

// The P09 product record (100 bytes).
class TFtrOptP09 {
public:
    static constexpr int RecordLen = 100;
    // Throws EParseError when the size is not a number or either
    // locator is not a digit. Callers skip records shorter than 100 bytes.
    explicit TFtrOptP09(const QByteArray& record);

    QString Id3;
    QString Name;
    QString StkId;
    QString SubType;
    Currency ContractSize;
    QString StatusCode;
    QString CurrencyType;
    int SPDecimalLocator = 0;
    int DecimalLocator = 0;
    QString AcceptQFlag;
    QString BeginDate;
    QString BlockTFlag;
    QString ExpiryType;
    QString UnderlyingType;
    QString MktCloseGroup;
    QString Filter;
};

// ---- Flow groups ------------------------------------------------------------

class TFlowGroup {
public:
    // line: "DNTrading;BTime;ETime;SettleDate".
    TFlowGroup(const QString& id, const QString& line);

    const QString& ID() const { return FID; }
    const QString& DNTrading() const { return FDNTrading; } // "P": after hours
    const QString& BTime() const { return FBTime; }
    const QString& ETime() const { return FETime; }
    const QString& SettleDate() const { return FSettleDate; }
    bool IsAfterHours() const { return FDNTrading == u"P"; }

private:
    QString FID, FDNTrading, FBTime, FETime, FSettleDate;
};

// Created sorted; the trading-day loader switches sorting off so groups keep
// the reply's order and a look-up finds the first group of an id. Owns its groups.
class TFlowGroups : public TOwningInstrumentList<TFlowGroup> {
public:
    TFlowGroups() : TOwningInstrumentList<TFlowGroup>(true, Duplicates::Ignore) {}
    // False when an equal id was ignored (sorted list); the group is then freed.
    bool AddFlowGroup(std::unique_ptr<TFlowGroup> group)
    {
        if (!group) return false;
        const QString id = group->ID();
        return AddItem(id, std::move(group)) != nullptr;
    }
    TFlowGroup* FindFlowGroupsById(const QString& id) const { return Find(id.trimmed()); }
    TFlowGroup* GetFlowGroup(int i) const { return Item(i); }
};

// Set by the trading-day reply; nullptr before.
extern TFlowGroups* FlowGroups;

// ---- Product families -----------------------------------------------------------

// A product family: its options keyed by Id10 (sorted, duplicates refused)
// and, for a domestic family, the chains by month and strike. The options
// belong to their list (OptList); the family points at them.
class TContract : public TKeyedInstrumentList<TOpt> {
public:
    static constexpr int Ranks = 5; // month ranks 1..5 of the pricing settings

    // inst may be nullptr; a future gives the family its short code.
    TContract(const QString& id, bool isForeign, TQuote* inst, bool isFtr, const QString& name);
    // From a line of the foreign contract file.
    explicit TContract(const QByteArray& familyLine);
    // The Id a family of that line has.
    static QString IdOfLine(const QByteArray& familyLine);
    ~TContract() override;

    // Files the option and enters it in the chains; a duplicate Id10 does nothing.
    void AddOpt(TOpt* opt);
    TOpt* FindOpt(const QString& yyyymm, TCP cp, Currency strike) const;
    TOpt* GetOpt(int i) const { return Item(i); }

    bool IsFtr() const { return FIsFtr; }

    Currency ratio = Currency(1); // contract size
    QString CType;
    QString Id;
    QString NewId3;
    QString Name;
    std::unique_ptr<TYYMMList> YYMMs; // domestic families only
    std::unique_ptr<TYYYYMMList> YYYYMMs;
    std::unique_ptr<TSPriceList> SPrices;
    TStk* TargetStk = nullptr;
    double Idx = 0;
    bool IsSTO = false;

    // Option-pricing settings, by month rank (index 0 is rank 1).
    std::array<int, Ranks> S_Divs{}, UPDelta{}, UPVega{};
    std::array<bool, Ranks> EnableUserVolsDelta{};
    std::array<double, Ranks> UserVolsDelta{};
    std::array<bool, Ranks> EnableUserVolsVega{};
    std::array<double, Ranks> UserVolsVega{};
    int DeltaGammaVolType = 0;
    std::array<int, Ranks> S_DivsT{}, UPDeltaT{}, UPVegaT{};
    std::array<bool, Ranks> EnableUserVolsDeltaT{};
    std::array<double, Ranks> UserVolsDeltaT{};
    std::array<bool, Ranks> EnableUserVolsVegaT{};
    std::array<double, Ranks> UserVolsVegaT{};
    int DeltaGammaVolTypeT = 0;
    std::array<TFtr*, Ranks> TargetFtrs{};
    std::array<double, Ranks> IV1{};

    // Pricing factors and the family's underlying (OptionPricing.cpp).
    double TargetPrice() const;
    double ValuePerPoint() const;
    double FactorDelta() const;
    double FactorGamma() const;
    double FactorTheta() const;
    double FactorVega() const;
    void UpdateIV1s();

private:
    bool FIsFtr = false;
};

// Families keyed by family id, sorted; a second family under an id throws
// EListDuplicate (and is freed). Owns its families.
class TContracts : public TOwningInstrumentList<TContract> {
public:
    TContracts() : TOwningInstrumentList<TContract>(true, Duplicates::Error) {}

    TContract* AddContract(std::unique_ptr<TContract> c)
    {
        const QString id = c->Id;
        return AddItem(id, std::move(c));
    }
    TContract* FindContract(const QString& id) const { return Find(id); }
    TContract* GetContract(int i) const { return Item(i); }

    // File the instrument in its family, creating the family when missing,
    // and set the instrument's Contract.
    TContract* AddFtr(TFtr* ftr);
    TContract* AddOpt(TOpt* opt);
    // Foreign instruments by their product id; a missing family is created
    // as "不存在". Called on ExContracts only.
    TContract* AddExFtr(TFtrOpt* exFtr, const QString& id);
    TContract* AddExOpt(TFtrOpt* exOpt, const QString& id);
    // The foreign family under id as those two find or make it, for a line
    // whose instrument is listed already and so is not made again.
    TContract* ObtainForeign(const QString& id, bool isFtr);

private:
    TContract* AddForeign(TFtrOpt* inst, const QString& id, bool isFtr);
};

// Created once at start and kept to the end; nullptr before.
extern TContracts* Contracts;   // domestic families
extern TContracts* ExContracts; // foreign families
