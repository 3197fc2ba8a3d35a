/*
 * Builds a tree of folders over a file system model and mirrors its current entry into a label.
 * The label is the one store of the choice: the selection handler and the opening code write it,
 * and SelectedPath reads it back. The model loads folders in the background, so the opening folder
 * is scrolled into view again as loads arrive.
 */
#include "shell/certs/DialogCertPath.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TdlgCertPath::TdlgCertPath(QWidget* owner, const QString& start) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("選擇憑證路徑"));
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    Tree = new QTreeView(this);
    Tree->setModel(model_);
    Tree->setRootIndex(model_->index(QDir::rootPath()));
    // Column 0 holds the name; the others (size, type, date) say nothing useful about a folder.
    for (int c = 1; c < model_->columnCount(); ++c) Tree->hideColumn(c);
    lbPath = new QLabel(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The selection model exists only once setModel has run, so this connection must come after
    // it.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { lbPath->setText(model_->filePath(current)); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree);
    layout->addWidget(lbPath);
    layout->addWidget(buttons);
    // Opened at the program folder, shown and chosen: OK takes it as it is.
    const QString folder =
        QDir(start.isEmpty() ? QCoreApplication::applicationDirPath() : start).absolutePath();
    // A folder that does not exist gives an invalid index; the dialog then opens with an empty
    // path.
    const QModelIndex at = model_->index(folder);
    if (at.isValid()) {
        Tree->setCurrentIndex(at);
        Tree->expand(at);
        lbPath->setText(model_->filePath(at));
        // The tree fills as the folders load: the chosen one stays in sight.
        connect(model_, &QFileSystemModel::directoryLoaded, this,
                [this] { Tree->scrollTo(Tree->currentIndex(), QAbstractItemView::PositionAtCenter); });
    }
    resize(360, 420);
    FormCreate();
}

QString TdlgCertPath::SelectedPath() const { return lbPath->text(); }
