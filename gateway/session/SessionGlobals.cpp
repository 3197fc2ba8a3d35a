#include "gateway/session/SessionGlobals.h"

#include "gateway/GatewayServices.h"

bool ConfigLoaded = false;
int QTDelTime = 0;
bool EnFtrNoKey = false;
bool StkMulOrdsAllowed = false;
bool FtrMulOrdsAllowed = false;
QString ExternalIP;
TAccObjList* ELoginAccs = nullptr;

TDateTime HostDate = 0;
TDateTime HostClockOffset = 0;
TDateTime MktDateTime = 0;
TDateTime TradingDate = 0;

bool TradingDayStatus = false;
QString Last1;
TDateTime OpenN = 0, CloseN = 0, OpenF = 0, CloseF = 0, OpenO = 0, CloseO = 0, OpenG = 0, CloseG = 0,
          Openf1 = 0, Closef1 = 0;

void ResetSessionGlobals()
{
    ConfigLoaded = false;
    QTDelTime = 0;
    EnFtrNoKey = false;
    StkMulOrdsAllowed = false;
    FtrMulOrdsAllowed = false;
    ExternalIP.clear();
    HostDate = HostClockOffset = MktDateTime = TradingDate = 0;
    TradingDayStatus = false;
    Last1.clear();
    OpenN = CloseN = OpenF = CloseF = OpenO = CloseO = OpenG = CloseG = Openf1 = Closef1 = 0;
}

