/*
 * Error codes become text through FSCAPIErrText alone, with no state used.
 */
#include "FormFSCAPI.h"

#include "CertErrTexts.h"

QString TfrmFSCAPI::GetErrorMessage(int ErrCode) { return FSCAPIErrText(ErrCode); }
