/*
 * Fetches the session's e-key login afresh per call; callers test for null.
 */
#include "shell/certs/EKeyLogin.h"

#include "shell/ShellServices.h"

IEKeyLogin* EKeyLogin() { return ShellServices().EKeyLogin.Get(); }
