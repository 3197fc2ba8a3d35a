#pragma once
// TdlgCertPath: picks the folder that holds a certificate (library mode):
// a tree of folders only, the chosen folder's path under it. It opens at
// the program folder (where ./run.sh keeps the sample's "certs"), chosen
// until another is.
#include <QString>
#include "common/widgets/FormBase.h"

class QFileSystemModel;
class QLabel;
class QTreeView;

class TdlgCertPath : public T_FrmBase {
    Q_OBJECT
public:
    // start: the folder it opens at; empty: the program folder.
    explicit TdlgCertPath(QWidget* owner = nullptr, const QString& start = QString());
    // The chosen folder; empty until one is selected.
    QString SelectedPath() const;

    QTreeView* Tree = nullptr;
    QLabel* lbPath = nullptr;

private:
    QFileSystemModel* model_ = nullptr;
};
