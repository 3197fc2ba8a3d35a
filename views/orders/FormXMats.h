#pragma once
// "期權成交明細": the fills of the order chosen in the order list, one row
// per fill by time, with the order's average. Made once after login, owned
// by the main window, shown and hidden by the list's "明細 F2". Main thread.
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QLabel;
class QTableWidget;
class TOdr;
class TXOdr;

class TfrmXMats;

QEL_INSTANCE_SLOT("views", TfrmXMats, frmXMats)

class TfrmXMats : public T_FrmBase {
    Q_OBJECT
public:
    explicit TfrmXMats(QWidget* owner);
    ~TfrmXMats() override;

    // Shows the order's fills (nullptr: none); setting one clears the other.
    void SetXOdr(TXOdr* aXOdr);
    void SetOdr(TOdr* aOdr);
    TXOdr* XOdr() const { return xodr_; }
    TOdr* Odr() const { return odr_; }

    QLabel* lbXOdr = nullptr;
    QLabel* lbAvgPrice = nullptr;
    QTableWidget* GridXMats = nullptr;

private:
    void Clear();
    void AddRow(const QString& price, int qty, const QString& time);
    void Finish();

    TXOdr* xodr_ = nullptr;
    TOdr* odr_ = nullptr;

private:
    // Holds frmXMats() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmXMatsSlot(), this)};
};
