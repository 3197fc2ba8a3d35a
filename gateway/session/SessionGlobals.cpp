/*
 * Gives the members of QelSettings.Session short global names. Each name is a reference, so a
 * write through it changes the settings object, and a change there shows at once under the name.
 * ELoginAccs is the exception, a plain pointer that starts null.
 */
#include "gateway/session/SessionGlobals.h"

#include "gateway/GatewayServices.h"

bool& ConfigLoaded = QelSettings.Session.ConfigLoaded;
int& QTDelTime = QelSettings.Session.QTDelTime;
bool& EnFtrNoKey = QelSettings.Session.EnFtrNoKey;
bool& StkMulOrdsAllowed = QelSettings.Session.StkMulOrdsAllowed;
bool& FtrMulOrdsAllowed = QelSettings.Session.FtrMulOrdsAllowed;
QString& ExternalIP = QelSettings.Session.ExternalIP;
TDateTime& HostDate = QelSettings.Session.HostDate;
TDateTime& HostClockOffset = QelSettings.Session.HostClockOffset;
TDateTime& MktDateTime = QelSettings.Session.MktDateTime;
TDateTime& TradingDate = QelSettings.Session.TradingDate;
bool& TradingDayStatus = QelSettings.Session.TradingDayStatus;
QString& Last1 = QelSettings.Session.Last1;
TDateTime& OpenN = QelSettings.Session.OpenN;
TDateTime& CloseN = QelSettings.Session.CloseN;
TDateTime& OpenF = QelSettings.Session.OpenF;
TDateTime& CloseF = QelSettings.Session.CloseF;
TDateTime& OpenO = QelSettings.Session.OpenO;
TDateTime& CloseO = QelSettings.Session.CloseO;
TDateTime& OpenG = QelSettings.Session.OpenG;
TDateTime& CloseG = QelSettings.Session.CloseG;
TDateTime& Openf1 = QelSettings.Session.Openf1;
TDateTime& Closef1 = QelSettings.Session.Closef1;
TAccObjList* ELoginAccs = nullptr;

// Assigns over the same object, so the references above stay bound and read the fresh values
// afterwards.
void ResetSessionGlobals() { QelSettings.Session = TSessionValues(); }
