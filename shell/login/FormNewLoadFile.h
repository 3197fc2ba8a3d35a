#pragma once
// The base-file loader's window: borderless, on top, one row per file (its
// name, a bar and its state) under a top line for the trading day and the
// archive, in one or two columns. It only shows what the loader
// (NewLoadFile.h) reports; pressing on it drags it.
#include "common/InstanceSlot.h"
#include <QPoint>
#include <QWidget>
#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class TNewLoadFile;

class TfrmNewLoadFile;
// The program's loader window, made with the gateway at start-up.

QEL_INSTANCE_SLOT("shell", TfrmNewLoadFile, frmNewLoadFile)

class TfrmNewLoadFile : public QWidget {
    Q_OBJECT
public:
    TfrmNewLoadFile(TNewLoadFile& loader, bool twoColumns, QWidget* parent = nullptr);
    ~TfrmNewLoadFile() override;

    QString TopText() const;
    QString RowText(int row) const;
    int RowCount() const { return int(rows_.size()); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    struct Row {
        QLabel* caption;
        QProgressBar* bar;
        QLabel* state;
    };
    void Rebuild();
    void ShowRow(int row);

    TNewLoadFile& loader_;
    bool twoColumns_;
    QLabel* top_;
    QGridLayout* grid_;
    QWidget* rowsBox_;
    std::vector<Row> rows_;
    QPoint dragFrom_;

private:
    // Holds frmNewLoadFile() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmNewLoadFileSlot(), this)};
};
