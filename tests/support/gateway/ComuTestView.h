#pragma once
// The tests' look inside the gateway link: its send queue, and the login
// state the program only sets through the link's setup steps.
#include <memory>

#include "gateway/link/FormComu.h"

class TComuTestView {
public:
    explicit TComuTestView(TfrmComu& comu) : c_(comu) {}
    explicit TComuTestView(TfrmComu* comu) : c_(*comu) {}
    explicit TComuTestView(const std::unique_ptr<TfrmComu>& comu) : c_(*comu) {}

    // The frames waiting for the link, oldest first; tests clear it between
    // steps and queue frames of their own.
    QByteArrayList& SendQueue() const { return c_.ProxyQ; }
    int FLoginCnt() const { return c_.FLoginCnt; }
    // The account whose certificate login is out, as a reply would find it.
    TAccObj*& F001Acc() const { return c_.F001Acc; }

private:
    TfrmComu& c_;
};
