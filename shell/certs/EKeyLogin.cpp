#include "shell/certs/EKeyLogin.h"

IEKeyLogin*& EKeyLogin()
{
    static IEKeyLogin* login = nullptr;
    return login;
}
