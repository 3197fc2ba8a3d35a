/*
 * Works out an account's futures statement for the day and writes it into answer texts. Openings
 * reads the carried positions from a 213 body, AccountLedger offsets the day's fills against them
 * and adds up the money, and FillLedger puts the sums and the open lots into a text's
 * placeholders. Prices and amounts are integers in ten-thousandths throughout, so sums are exact
 * and rounding happens just where a tax, a percentage or a field's decimals call for it.
 */
#include "tools/gwsim/GwSimLedger.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace gwsim {

namespace {

// substr throws when it starts past the end; a short record gives an empty field instead.
std::string Sub(const std::string& s, size_t at, size_t n) { return at < s.size() ? s.substr(at, n) : std::string(); }

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The futures request body: side 4, instrument 5-24, month 25-30, call/put
// 43, price sign and digits 48-59 (four implied decimals).
int64_t BodyPrice(const std::string& body)
{
    // Column 48 is offset 47. "000185000000" gives 185000000, which is 18500.0000; characters that
    // are no digits, such as a plus sign, are passed over, and a missing field gives 0.
    const std::string field = Sub(body, 47, 12);
    int64_t v = 0;
    for (char c : field)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return !field.empty() && field[0] == '-' ? -v : v;
}

bool Digits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t Pow10(int n)
{
    int64_t v = 1;
    while (n-- > 0) v *= 10;
    return v;
}

} // namespace

// Tries the name as it stands, then the two names that dropping "FI" would not turn into the
// listed one, then the name without "FI". Null when the day has no such instrument, so callers
// must test it.
const sampleday::Instrument* FutureOf(const sampleday::Day& day, const std::string& id)
{
    if (const auto* i = day.Find(id)) return i;
    if (id == "FITX") return day.Find("TXF");
    if (id == "FIMTX") return day.Find("MXF");
    return id.rfind("FI", 0) == 0 ? day.Find(id.substr(2)) : nullptr;
}

std::vector<Opening> Openings(const std::string& body)
{
    std::vector<Opening> out;
    // The records start after the body's first three characters.
    for (size_t at = 3; at < body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The length check puts every fixed offset read below inside the line.
        if (line.size() < 177 || line[61] != ' ') continue; // an option
        Opening o;
        o.id = Trim(Sub(line, 45, 10));
        o.month = Trim(Sub(line, 55, 6));
        o.ack = Trim(Sub(line, 26, 5));
        o.date = Trim(Sub(line, 8, 8));
        o.time = Trim(Sub(line, 151, 8));
        o.buy = line[75] == 'B';
        const std::string qty = Trim(Sub(line, 86, 10));
        // At most six digits keeps stoi in range. A record with an unreadable quantity or price is
        // left out, not reported.
        if (o.id.empty() || !Digits(qty) || qty.size() > 6 || !sampleday::ParseDecimal(Trim(Sub(line, 96, 13)), &o.price))
            continue;
        o.qty = std::stoi(qty);
        if (o.qty > 0) out.push_back(o);
    }
    return out;
}

// Carried lots go into the books first, then the fills run through in acknowledgement order, each
// closing opposite lots before what is left of it opens a new one. The totals of open lots are
// taken only after the last fill, since any fill may still close a lot.
Ledger AccountLedger(const std::map<std::string, PlacedOrder>& placed, const sampleday::Day& day,
                     const std::string& branch, const std::string& acc, const std::vector<Opening>& openings,
                     const std::string& today)
{
    Ledger l;
    // The instrument and month -> the carried lots and today's, each oldest first.
    struct Book {
        std::deque<OpenLot> carried, today;
    };
    std::map<std::string, Book> books;
    std::vector<Opening> oldest = openings;
    std::stable_sort(oldest.begin(), oldest.end(),
                     [](const Opening& a, const Opening& b) { return a.date + a.time < b.date + b.time; });
    for (const Opening& o : oldest)
        if (const sampleday::Instrument* i = FutureOf(day, o.id); i && i->multiplier > 0)
            books[i->id + " " + o.month].carried.push_back(
                {i->id, o.month, o.ack, o.date, o.buy, o.qty, o.price, i->Last(), i->multiplier});
    // Acknowledgement numbers run in a fixed width: their order is the orders'.
    for (const auto& [ack, o] : placed) {
        // The filled quantity counts, not the ordered one, so an order still waiting adds nothing.
        if (o.stream != StreamKind::Ftr || o.filled <= 0 || o.branch != branch || o.acc != acc) continue;
        if (Sub(o.body, 42, 1) != "F") continue; // options are not futures' closing
        const sampleday::Instrument* i = FutureOf(day, Trim(Sub(o.body, 4, 20)));
        if (!i || i->multiplier <= 0) continue;
        const std::string month = Trim(Sub(o.body, 24, 6));
        OpenLot fill{i->id, month, ack, today, Sub(o.body, 3, 1) == "B", o.filled, BodyPrice(o.body), i->Last(),
                     i->multiplier};
        l.fee += i->fee * fill.qty;
        // The tax on the fill's value, rounded half up to the currency unit.
        const __int128 value = __int128(fill.price) * i->multiplier * fill.qty; // ten-thousandths
        const __int128 unit = __int128(sampleday::kScale) * 100000000;
        l.tax += int64_t((value * i->taxRate + unit / 2) / unit) * sampleday::kScale;
        Book& book = books[i->id + " " + month];
        // Today's lots are closed before carried ones. The order decides which entry price is
        // used, and so how the result divides between closed and floating profit.
        for (std::deque<OpenLot>* lots : {&book.today, &book.carried})
            for (auto it = lots->begin(); fill.qty > 0 && it != lots->end();) {
                if (it->buy == fill.buy) {
                    ++it;
                    continue;
                }
                // A sale of 3 against bought lots of 2 and 4 takes 2 from the first, which is
                // erased, and 1 from the second, which keeps 3.
                const int q = std::min(fill.qty, it->qty);
                // Profit is sale less purchase whichever side came first: bought at 100, sold at
                // 103, multiplier 50, 2 lots gives 300.
                const int64_t sell = fill.buy ? it->price : fill.price, buy = fill.buy ? fill.price : it->price;
                l.close += (sell - buy) * i->multiplier * q;
                fill.qty -= q;
                // erase returns the next lot, so the iterator moves on by itself only when the lot
                // stays.
                if ((it->qty -= q) == 0) it = lots->erase(it);
                else ++it;
            }
        if (fill.qty > 0) book.today.push_back(fill);
    }
    for (const auto& [key, book] : books) {
        int64_t position = 0;
        for (const std::deque<OpenLot>* lots : {&book.carried, &book.today})
            for (const OpenLot& lot : *lots) {
                position += lot.Floating();
                if (const sampleday::Instrument* i = day.Find(lot.id)) {
                    // Margin is added for every open lot, bought and sold alike, without netting.
                    l.margin += i->margin * lot.qty;
                    l.maint += i->maint * lot.qty;
                }
                l.open.push_back(lot);
            }
        l.floating += position;
        (position < 0 ? l.loss : l.gain) += position;
    }
    return l;
}

namespace {

// Right-aligned in width; a negative number with "-" in front of its digits.
std::string Right(const std::string& text, size_t width)
{
    // Text that is too wide comes back whole, unlike in Left, which cuts it; Fixed therefore
    // limits its number first.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A number in a fixed-width field: one too wide for it is the field's
// largest (or, negative, its smallest) number, so the fields after it stay
// where the record has them.
std::string Fixed(int64_t value, size_t width)
{
    std::string text = std::to_string(value);
    // In a width of 4, 123456 becomes "9999" and -123456 becomes "-999".
    if (text.size() > width) text = (value < 0 ? "-" + std::string(width - 1, '9') : std::string(width, '9'));
    return Right(text, width);
}

std::string Left(const std::string& text, size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

} // namespace

std::string Line219(const OpenLot& lot)
{
    const int64_t value = lot.mark * lot.multiplier * lot.qty;
    // The fields add up to 120 characters as long as none overflows. Prices and amounts go out in
    // ten-thousandths, without a decimal point; the line end is left to FillLedger.
    return "   " + Left(lot.ack, 8) + Left(lot.date, 8) + Fixed(lot.price, 12) + (lot.buy ? "B" : "S")
           + Left(lot.id, 20) + Left(lot.month, 6) + Right("0", 12) + "F" + Fixed(lot.qty, 4)
           + Fixed(lot.Floating(), 12) + Fixed(lot.mark, 12) + Fixed(value, 12) + "NNTD0" + Right("0", 4);
}

namespace {

// TERMS joined by + and -, in ten-thousandths; false when one is unknown.
bool SumTerms(const std::string& terms, const Ledger& ledger, int64_t* sum)
{
    *sum = 0;
    if (terms.empty()) return false;
    for (size_t t = 0; t < terms.size();) {
        int sign = 1;
        // The first term may go without a sign, later ones may not. In "close-fee-tax" each pass
        // takes one sign and the name up to the next; a doubled sign leaves an empty term, which
        // is refused.
        if (terms[t] == '+' || terms[t] == '-') sign = terms[t++] == '-' ? -1 : 1;
        else if (t > 0) return false;
        const size_t end = terms.find_first_of("+-", t);
        const std::string term = terms.substr(t, end == std::string::npos ? end : end - t);
        t = end == std::string::npos ? terms.size() : end;
        int64_t v = 0;
        if (term == "close") v = ledger.close;
        else if (term == "fee") v = ledger.fee;
        else if (term == "tax") v = ledger.tax;
        else if (term == "float") v = ledger.floating;
        else if (term == "gain") v = ledger.gain;
        else if (term == "loss") v = ledger.loss;
        else if (term == "margin") v = ledger.margin;
        else if (term == "maint") v = ledger.maint;
        else if (Digits(term) && term.size() <= 12) v = std::stoll(term) * sampleday::kScale;
        else return false;
        *sum += sign * v;
    }
    return true;
}

} // namespace

// A placeholder that is malformed or does not fit is copied back unchanged and named in error,
// while the others are still filled. With several bad ones, error holds the last.
std::string FillLedger(const std::string& text, const Ledger& ledger, std::string* error)
{
    std::string out;
    size_t at = 0;
    for (size_t open; (open = text.find("{pl:", at)) != std::string::npos;) {
        const size_t close = text.find('}', open);
        // An unclosed placeholder ends the search; the append after the loop copies the rest as it
        // is.
        if (close == std::string::npos) break;
        out.append(text, at, open - at);
        at = close + 1;
        const std::string inside = text.substr(open + 4, close - open - 4);
        // Width and decimals are found from the right. The test for 0 keeps c2 - 1 from wrapping
        // round; the empty terms that result are refused below.
        const size_t c2 = inside.rfind(':'), c1 = c2 == std::string::npos || c2 == 0 ? c2 : inside.rfind(':', c2 - 1);
        bool ok = c1 != std::string::npos;
        int64_t sum = 0, width = 0, decimals = 0;
        if (ok) {
            const std::string terms = inside.substr(0, c1);
            const std::string w = inside.substr(c1 + 1, c2 - c1 - 1), d = inside.substr(c2 + 1);
            ok = Digits(w) && w.size() <= 2 && Digits(d) && d.size() == 1 && !terms.empty();
            if (ok) {
                width = std::stoll(w);
                decimals = d[0] - '0';
                ok = width > 0 && width <= 18 && decimals <= 4;
            }
            const size_t pct = terms.find('%');
            if (ok && pct == std::string::npos) {
                ok = SumTerms(terms, ledger, &sum);
            } else if (ok) {
                int64_t part = 0, whole = 0;
                ok = SumTerms(terms.substr(0, pct), ledger, &part)
                     && SumTerms(terms.substr(pct + 1), ledger, &whole);
                // Rounded half away from zero to the field's decimals.
                const int64_t step = Pow10(4 - int(decimals));
                // For 1 of 3 at two decimals, step is 100 and scaled 100000000; adding half of
                // 30000 and dividing gives 3333, and times step 333300, or 33.33.
                const __int128 scaled = __int128(part) * 100 * sampleday::kScale / step;
                const __int128 half = whole / 2;
                // A whole of zero or less gives 0 percent, which also avoids dividing by zero.
                sum = !ok || whole <= 0 ? 0 : int64_t((scaled + (scaled < 0 ? -half : half)) / whole) * step;
            }
        }
        std::string value;
        if (ok) {
            // Decimals beyond the field's are cut, not rounded: -123456 at width 8 and two
            // decimals becomes "-0001234", the sign taking one of the places.
            const int64_t scaled = sum / Pow10(4 - int(decimals));
            value = std::to_string(scaled < 0 ? -scaled : scaled);
            const size_t room = size_t(width) - (scaled < 0 ? 1 : 0);
            if (value.size() > room) ok = false;
            else value = (scaled < 0 ? "-" : "") + std::string(room - value.size(), '0') + value;
        }
        if (!ok) {
            if (error) *error = "not {pl:TERMS:WIDTH:DECIMALS} or too wide: {pl:" + inside + "}";
            value = "{pl:" + inside + "}";
        }
        out += value;
    }
    out.append(text, at, std::string::npos);
    std::string lines;
    // Each row brings its line feed in front, so the rows follow the text before {open}; with no
    // open lots the placeholder just disappears.
    for (const OpenLot& lot : ledger.open) lines += "\n" + Line219(lot);
    for (size_t open = 0; (open = out.find("{open}", open)) != std::string::npos; open += lines.size())
        out.replace(open, 6, lines);
    return out;
}

} // namespace gwsim
