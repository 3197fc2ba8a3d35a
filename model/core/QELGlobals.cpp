/*
 * Gives each model setting a short global name that is a reference into QelSettings.Model, so a
 * write through either one shows in the other. ResetQELGlobals puts the values back without
 * touching these bindings.
 */
#include "model/core/QELGlobals.h"

QString& EXT_AP_ID = QelSettings.Model.EXT_AP_ID;
bool& External = QelSettings.Model.External;
int& QTDTime = QelSettings.Model.QTDTime;
bool& lates_Enabled = QelSettings.Model.lates_Enabled;
QString& DMA_AP_ID = QelSettings.Model.DMA_AP_ID;
QString& FtrBranchId = QelSettings.Model.FtrBranchId;
QString& fcm_no = QelSettings.Model.fcm_no;
QString& net_seqno = QelSettings.Model.net_seqno;
bool& Newapcode = QelSettings.Model.Newapcode;
QString& FtrCompanyCode = QelSettings.Model.FtrCompanyCode;
int& Product_NO = QelSettings.Model.Product_NO;
QString& ResetTime = QelSettings.Model.ResetTime;
bool& EnFtrSubacc = QelSettings.Model.EnFtrSubacc;
bool& IsDemo = QelSettings.Model.IsDemo;
bool& IsDemo2 = QelSettings.Model.IsDemo2;
bool& IsDemoServer = QelSettings.Model.IsDemoServer;
QString& PatsReqAccNo = QelSettings.Model.PatsReqAccNo;
QString& PatsReqPW = QelSettings.Model.PatsReqPW;

void ResetQELGlobals()
{
    // AP_ID has no member in TModelSettings, so the assignment below would leave it unchanged.
    AP_ID = QString::fromLatin1(kDefaultApId);
    // Assigns into the existing object, which keeps every reference above valid.
    QelSettings.Model = TModelSettings();
}
