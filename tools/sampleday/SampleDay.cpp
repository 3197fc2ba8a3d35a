/*
 * Reads a day's instruments from text and writes their prices into other texts. Prices are held as
 * whole numbers of ten-thousandths, so parsing, tick arithmetic and printing never touch floating
 * point. Load hands the file's text to Parse, which replaces the list; Find, FindFuture and Fill
 * then work on that list, so one of the two has to run first. The pointers that Find and
 * FindFuture return lead into the list and are dead after the next Parse.
 */
#include "tools/sampleday/SampleDay.h"

#include <fstream>
#include <sstream>

namespace sampleday {

namespace {

int64_t Pow10(int n)
{
    int64_t v = 1;
    while (n-- > 0) v *= 10;
    return v;
}

// value (ten-thousandths) x 10^decimals as a whole number, cut toward zero.
int64_t Scaled(int64_t value, int decimals)
{
    // 123.45 is held as 1234500: one decimal divides by 1000 and gives 1234, six decimals multiply
    // by 100 and give 123450000.
    return decimals <= 4 ? value / Pow10(4 - decimals) : value * Pow10(decimals - 4);
}

std::vector<std::string> Split(const std::string& s, char by)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) out.push_back(part);
    // getline reports no empty part after a final separator, so it is added here: "px:" gives "px"
    // and "".
    if (!s.empty() && s.back() == by) out.emplace_back();
    return out;
}

bool ParseInt(const std::string& s, int64_t* out)
{
    // Twelve digits at most keep v, and v times the price scale, well inside 64 bits.
    if (s.empty() || s.size() > 12) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

} // namespace

bool ParseDecimal(const std::string& text, int64_t* out)
{
    std::string t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    const size_t dot = t.find('.');
    const std::string whole = t.substr(0, dot), frac = dot == std::string::npos ? "" : t.substr(dot + 1);
    int64_t w = 0, f = 0;
    if (!ParseInt(whole, &w) || frac.size() > 4 || (!frac.empty() && !ParseInt(frac, &f))) return false;
    // "-12.5" gives w 12 and f 5 with one digit, so f counts 1000 each: 120000 + 5000, negated at
    // the end. The sign is kept apart because the whole part of "-0.5" is 0 and could not carry
    // it.
    const int64_t v = w * kScale + f * Pow10(4 - int(frac.size()));
    *out = negative ? -v : v;
    return true;
}

bool ParseRate(const std::string& text, int64_t* out)
{
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot), frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    int64_t w = 0, f = 0;
    // The unit is a hundred-millionth: "0.003" gives 3 x 100000 = 300000. The whole part may be 0
    // or 1.
    if (!ParseInt(whole, &w) || w > 1 || frac.size() > 8 || (!frac.empty() && !ParseInt(frac, &f))) return false;
    *out = w * 100000000 + f * Pow10(8 - int(frac.size()));
    return true;
}

std::string DecimalText(int64_t value)
{
    std::string sign = value < 0 ? "-" : "";
    if (value < 0) value = -value;
    std::string out = sign + std::to_string(value / kScale);
    // Adding kScale keeps the leading zeros: 120500 leaves 500, which becomes 10500, and dropping
    // the 1 gives "0500", so the text ends as "12.05".
    std::string frac = std::to_string(value % kScale + kScale).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) out += "." + frac;
    return out;
}

int64_t Instrument::Ceiling() const
{
    // Both limits round towards the price. At 33.3 with a tick of 0.05 the limit 36.63 comes down
    // to 36.6, and in Floor 29.97 goes up to 30.
    const int64_t limit = price + price / 10;
    return tick > 0 ? limit / tick * tick : limit;
}

int64_t Instrument::Floor() const
{
    const int64_t limit = price - price / 10;
    return tick > 0 ? (limit + tick - 1) / tick * tick : limit;
}

bool Day::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (Parse(text.str(), error)) return true;
    if (error) *error = path + " " + *error;
    return false;
}

bool Day::Parse(const std::string& text, std::string* error)
{
    // After a failure the instruments read before the bad line stay in the list.
    all_.clear();
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        Instrument i;
        int64_t decimals = 0;
        bool ok = w.size() >= 4 && ParseDecimal(w[1], &i.price) && i.price > 0 && ParseDecimal(w[2], &i.tick)
                  && i.tick > 0 && ParseInt(w[3], &decimals) && decimals <= 4;
        for (size_t k = 4; ok && k < w.size(); ++k) {
            const size_t eq = w[k].find('=');
            const std::string key = w[k].substr(0, eq), value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
            // A word without '=' is the multiplier and may stand only in fifth place.
            if (eq == std::string::npos) ok = k == 4 && ParseInt(w[k], &i.multiplier);
            else if (key == "fee") ok = ParseDecimal(value, &i.fee) && i.fee >= 0;
            else if (key == "tax") ok = ParseRate(value, &i.taxRate);
            else if (key == "last") ok = ParseDecimal(value, &i.last) && i.last > 0;
            else if (key == "margin") ok = ParseDecimal(value, &i.margin) && i.margin >= 0;
            else if (key == "maint") ok = ParseDecimal(value, &i.maint) && i.maint >= 0;
            else ok = false;
        }
        // Find sees just the lines already stored, so the second of two equal ids fails; ok then
        // picks between the two messages.
        if (!ok || Find(w[0])) {
            if (error)
                *error = "line " + std::to_string(n) + ": "
                         + (ok ? "twice: " + w[0]
                               : "ID PRICE TICK DECIMALS [MULTIPLIER] [last=PRICE] [fee=AMOUNT] [tax=RATE] "
                                 "[margin=AMOUNT] [maint=AMOUNT]");
            return false;
        }
        i.id = w[0];
        i.decimals = int(decimals);
        all_.push_back(i);
    }
    return true;
}

const Instrument* Day::Find(const std::string& id) const
{
    for (const Instrument& i : all_)
        if (i.id == id) return &i;
    return nullptr;
}

const Instrument* Day::FindFuture(const std::string& symbol) const
{
    // The symbol ends in the month's letter and the year's digit.
    if (symbol.size() < 3) return nullptr;
    const char year = symbol.back();
    if (year < '0' || year > '9') return nullptr;
    // Both end characters are dropped, the month's letter unchecked: "TXFL6" is looked up as
    // "TXF".
    return Find(symbol.substr(0, symbol.size() - 2));
}

std::string Day::Fill(const std::string& text, std::string* error) const
{
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) break;
        out.append(text, at, open - at);
        const std::string inside = text.substr(open + 1, close - open - 1);
        const std::vector<std::string> f = Split(inside, ':');
        std::string value;
        bool filled = false;
        const Instrument* i = f.size() >= 2 ? Find(f[1]) : nullptr;
        const bool px = !f.empty() && (f[0] == "px" || f[0] == "last");
        if (!f.empty() && (px || f[0] == "num") && !i) {
            if (error) *error = "no instrument " + (f.size() >= 2 ? f[1] : std::string()) + " in {" + inside + "}";
        } else if (i && px && (f.size() == 2 || f.size() == 3)) {
            // The count needs a sign and a digit. With price 100 and tick 0.5, {px:ID:-3} gives
            // 98.5.
            int64_t ticks = 0;
            if (f.size() == 3 && (f[2].size() < 2 || (f[2][0] != '+' && f[2][0] != '-') || !ParseInt(f[2].substr(1), &ticks))) {
                if (error) *error = "not a tick count in {" + inside + "}";
            } else {
                const int64_t from = f[0] == "last" ? i->Last() : i->price;
                value = DecimalText(from + (f.size() == 3 && f[2][0] == '-' ? -ticks : ticks) * i->tick);
                filled = true;
            }
        } else if (i && f[0] == "num" && f.size() == 5) {
            // v stays -1 for an unknown word, which the test below refuses. The size is scaled
            // like a price so that Scaled fits both. With a price of 100, {num:ID:ref:9:4} gives
            // 1000000, padded to "001000000".
            int64_t width = 0, decimals = 0, v = -1;
            if (f[2] == "ref") v = i->price;
            else if (f[2] == "ceil") v = i->Ceiling();
            else if (f[2] == "floor") v = i->Floor();
            else if (f[2] == "size") v = i->multiplier * kScale;
            if (v >= 0 && ParseInt(f[3], &width) && ParseInt(f[4], &decimals) && width <= 18 && decimals <= 8) {
                value = std::to_string(Scaled(v, int(decimals)));
                if (int64_t(value.size()) <= width) {
                    value.insert(0, size_t(width) - value.size(), '0');
                    filled = true;
                } else if (error) {
                    *error = "{" + inside + "} needs more than " + std::to_string(width) + " digits";
                }
            } else if (error) {
                *error = "not {num:ID:ref|ceil|floor|size:WIDTH:DECIMALS}: {" + inside + "}";
            }
        }
        // A placeholder that was not filled goes back with its braces and the scan goes on, so a
        // later error replaces an earlier one. Fill never clears error; a caller that tests it has
        // to pass it in empty.
        out += filled ? value : "{" + inside + "}";
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    return out;
}

} // namespace sampleday
