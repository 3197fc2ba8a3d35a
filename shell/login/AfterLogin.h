#pragma once
// The parts of the post-login start that need no window: the downloads from
// the update server, the foreign-futures id maps, the exchange list, the
// feed window rule, the target stocks of the stock derivatives, the purge of
// empty list entries and the captions. TFrmMain runs them in its order.
// Main thread.
#include <QString>
#include <functional>
#include <memory>

class TExFtrMapping;
class TExchanges;
class TFtrOpt;
class TWenloIni;

// [Params] PLAV of the site settings, read when the feed window is due.
extern bool PLAV;
// The foreign exchanges of [Exchange] that some foreign future belongs to;
// nullptr before the login or when the section has no keys.
extern TExchanges* ExchangeList;

// "http://" + [QELServer] IP + ":" + port + "/qel/" + folder of "QEL.ini".
QString QelServerUrl(const TWenloIni& qel);

// Downloads "QTStyle.Ini" into the program folder when it is missing; a
// download that StyleFileProblem refuses is removed.
void GetQTStyle(const QString& exeDir, const TWenloIni& qel);
// The style file comes from the update server unsigned: why it is no
// settings file we take (too large, too many lines, binary), else empty.
inline constexpr qint64 kMaxStyleFile = 1024 * 1024;
inline constexpr int kMaxStyleLines = 20000;
QString StyleFileProblem(const QString& path);

// The id maps are a few hundred lines; lines beyond this are not read.
inline constexpr int kMaxMapLines = 100000;

// The two id-map files; each line adds one row to each map of its table.
// Returns the lines read; a missing file reads none.
int LoadTrapatsFile(const QString& path, TExFtrMapping& maps);
int LoadPlenorvynFile(const QString& path, TExFtrMapping& maps);
// Unless "demo", fetches "trapats.csv" and "plenorvyn.csv" into tmpDir; then
// loads whichever are there into the program's maps.
void Loadtrapats(const QString& tmpDir, const TWenloIni& qel);

// A new exchange list from [Exchange]: nullptr when the section has no keys
// or there is no foreign-futures list.
std::unique_ptr<TExchanges> BuildExchangeList(const TWenloIni& globals);

// Whether the feed window may start now ("HHNN"): the switch, off outside
// the trading hours from B0 to B1 (over midnight when B1 is not after B0),
// and off in "demo".
bool FeedSwitchOn(bool plav, const QString& B0, const QString& B1, const QString& nowHHNN, bool demo);

// Each derivative family without a target stock gets the first stock of
// the market whose packed name is the family's name without the words of
// the stock derivatives.
void LinkTargetStocks();
// Deletes the empty entries of the market's stock list, the options list
// and the family list; failures go to log.
void PurgeEmptyEntries(const std::function<void(const QString&)>& log);

// The caption after login: caption + "(" + tag + ")" (just the host name
// when the tag is only the host), plus "-" + fileDate in edition 0.
// hostName is null when the host box has no items.
QString InitAfterLoginCaption(const QString& caption, const QString* hostName, const QString& fileDate);
// The caption after a scheduled reload: cut before its first "(" and the
// reload's tag appended.
QString ReT30AfterCaption(const QString& caption, const QString* hostName, const QString& fileDate);

// How a quick-trade window's product is named in the reload log.
QString QuickTradeDescription(const TFtrOpt* product);
