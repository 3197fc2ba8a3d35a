#pragma once
// What the e-key table asks of the gateway session: the per-account e-key
// login (request 001), which the session's timer sends one account at a
// time for the accounts on its list. The session registers itself here
// while it exists; without it the table queues no login. Main thread.
class TAccObjList;

class IEKeyLogin {
public:
    virtual ~IEKeyLogin() = default;
    // The accounts waiting for their e-key login, first sent first.
    virtual TAccObjList& AccObjList() = 0;
    // Starts the timer that sends the logins (AutoQry001Timer).
    virtual void EnableAutoQry001() = 0;
    // No account's login reply is awaited any more (F001Acc back to nil).
    virtual void ClearF001Acc() = 0;
};

// ShellServices().EKeyLogin.
IEKeyLogin* EKeyLogin();
