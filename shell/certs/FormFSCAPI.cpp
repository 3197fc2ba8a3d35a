/*
 * Gives control codes their words from the shared certificate texts.
 */
#include "shell/certs/FormFSCAPI.h"

#include "shell/certs/CertErrTexts.h"

QString TfrmFSCAPI::GetErrorMessage(int ErrCode) { return FSCAPIErrText(ErrCode); }
