#pragma once
// Stock report records: acknowledgements accept or fail this program's
// orders, create orders placed elsewhere and record quantity changes; fills
// go to their accepted orders, or wait in NoOdrMats until the order's
// acknowledgement comes. Main thread.
#include <QByteArray>
#include <QByteArrayList>

class TStkAckMat {
public:
    // aMsg: STX + record + ETX in the code page (fixed width) or the whole
    // "ack" frame (XML).
    void ProcOdr9800(const QByteArray& aMsg);
    // True when the fill belongs to an accepted order (applied now or already
    // there). Retry: an entry of NoOdrMats, not parked again.
    bool ProcOdr9801(const QByteArray& aMsg, bool Retry);
    void ProcOdr9500(const QByteArray& aMsg);
    bool ProcOdr9501(const QByteArray& aMsg, bool Retry);
    // Applies the parked fills whose orders are accepted now, newest first.
    void RetryNoOdrMats();

    // Fills that came before their order's acknowledgement.
    QByteArrayList NoOdrMats;
};
// The program's handlers (the order-reply handlers retry NoOdrMats too).
TStkAckMat& StkAckMat();
