/*
 * Edits, checks and stores the largest lot count per order, and answers GetQty from it. The
 * controls are only a draft: LoadToIni fills them and the limits ftrQty_ and optQty_ from the
 * file, and SaveToIni moves the draft into the limits once the checks and the write have
 * succeeded. The constructor loads at the end, so GetQty can be asked straight away. User changes
 * run through ControlChanged, which tells the settings dialog; loading_ silences it while a load
 * fills the controls.
 */
#include "views/orders/FormCutXOrd.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include "common/Errors.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/market/FtrDefs.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/settings/DialogConfig.h"
#include "shell/settings/SiteSettings.h"

namespace {

// Section and key names of the settings file. A changed name would no longer find stored values,
// and the limits would load as "0", not split.
const QString kQty = QStringLiteral("qty");
const QString kGrid = QStringLiteral("grid");
const QString kFtr = QStringLiteral("Ftr");
const QString kOpt = QStringLiteral("Opt");
const QString kZeroQtyText = QStringLiteral("拆單數量不可為 0 !!");
const QString kFtrTooBigText = QStringLiteral("期貨拆單口數不可大於");
const QString kOptTooBigText = QStringLiteral("選擇權拆單口數不可大於");
// Fields saved per grid row. The table has one column more: column 0 has no caption and is not
// saved.
constexpr int kGridFields = 4;

// The edit's number; 0 when it holds none.
int EditQty(const QLineEdit* edit)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Three digits allow 999, above both caps, so SaveToIni still has to check them. The pattern also
// accepts an empty edit, which EditQty reads as 0.
QLineEdit* QtyEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setMaxLength(3);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setFixedWidth(48);
    return edit;
}

// Adding box and edit to the layout makes them children of row, though they were created under the
// panel.
QWidget* QtyRow(QWidget* parent, QCheckBox* box, QLineEdit* edit)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box);
    l->addWidget(new QLabel(QStringLiteral("當單筆委託超過"), row));
    l->addWidget(edit);
    l->addWidget(new QLabel(QStringLiteral("口，自動拆單送出"), row));
    l->addStretch();
    return row;
}

} // namespace

TfrmCutXOrd::TfrmCutXOrd(QWidget* owner, const QString& file) : T_FrmBase(owner), file_(file)
{
    setObjectName(QStringLiteral("frmCutXOrd"));
    auto* root = new QVBoxLayout(this);
    plCutXOrd = new QWidget(this);
    plCutXOrd->setObjectName(QStringLiteral("plCutXOrd"));
    root->addWidget(plCutXOrd);
    auto* l = new QVBoxLayout(plCutXOrd);

    cbxChkFtr = new QCheckBox(QStringLiteral("啟用期貨自動拆單"), plCutXOrd);
    edtFtr = QtyEdit(plCutXOrd);
    cbxChkOpt = new QCheckBox(QStringLiteral("啟用選擇權自動拆單"), plCutXOrd);
    edtOPT = QtyEdit(plCutXOrd);
    l->addWidget(QtyRow(plCutXOrd, cbxChkFtr, edtFtr));
    l->addWidget(QtyRow(plCutXOrd, cbxChkOpt, edtOPT));

    grid = new QTableWidget(0, kGridFields + 1, plCutXOrd);
    grid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("期權"), QStringLiteral("ID"), QStringLiteral("商品"), QStringLiteral("拆單單位")});
    grid->verticalHeader()->hide();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Hidden, yet its rows are still loaded and saved, so a save does not lose them.
    grid->hide();
    l->addWidget(grid);
    gridMenu = new QMenu(this);
    // Adding and changing rows have no dialog (a double click neither).
    gridMenu->addAction(QStringLiteral("新增"));
    gridMenu->addAction(QStringLiteral("修改"));
    connect(gridMenu->addAction(QStringLiteral("刪除")), &QAction::triggered, this, &TfrmCutXOrd::DeleteRow);
    gridMenu->addSeparator();
    gridMenu->addAction(QStringLiteral("取消"));
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu->popup(grid->viewport()->mapToGlobal(at)); });

    // Only ticking passes the box on; unticking passes null, which leaves the focus alone.
    connect(cbxChkFtr, &QCheckBox::toggled, this, [this](bool on) { ControlChanged(on ? cbxChkFtr : nullptr); });
    connect(cbxChkOpt, &QCheckBox::toggled, this, [this](bool on) { ControlChanged(on ? cbxChkOpt : nullptr); });
    // textChanged also fires on setText, which is why LoadToIni needs loading_.
    connect(edtFtr, &QLineEdit::textChanged, this, [this] { ControlChanged(nullptr); });
    connect(edtOPT, &QLineEdit::textChanged, this, [this] { ControlChanged(nullptr); });

    // The load writes into the controls, so it has to wait until they exist.
    FormCreate();
    LoadToIni();
}

// Gives up the slot before the members and child widgets go, so frmCutXOrd() does not lead to a
// half-destroyed form.
TfrmCutXOrd::~TfrmCutXOrd() { instanceSlot_.Reset(); }

int TfrmCutXOrd::GetQty(TQuote* aQuote) const
{
    // INT_MAX rather than 0 lets the caller compare without a special case: no quantity exceeds
    // it. A null quote or another kind of product fails both casts and gets it too.
    if (!EnCutXOrd) return INT_MAX;
    int n = 0;
    if (dynamic_cast<TOpt*>(aQuote)) n = optQty_;
    else if (dynamic_cast<TFtr*>(aQuote)) // spreads too
        n = ftrQty_;
    return n == 0 ? INT_MAX : n;
}

void TfrmCutXOrd::LoadToIni()
{
    QelLog(QStringLiteral("frmCutXOrd.LoadToIni Start"));
    loading_ = true;
    iniCutXOrd = std::make_unique<TWenloIni>(file_);
    iniCutXOrd->OwnerOnly = true;
    // Whether splitting is on is not stored separately: a number other than 0 ticks the box. For
    // futures "150" loads as 100 and ticked, "-5" or unreadable text as 0 and unticked.
    const auto load = [this](const QString& key, int cap, QCheckBox* box, QLineEdit* edit) {
        bool ok = false;
        int n = iniCutXOrd->ReadString(kQty, key, QStringLiteral("0")).trimmed().toInt(&ok);
        if (!ok) n = 0;
        // What the box takes: digits, at most the cap.
        n = std::clamp(n, 0, cap);
        edit->setText(QString::number(n));
        box->setChecked(n != 0);
        return n;
    };
    ftrQty_ = load(kFtr, kMaxFtrQty, cbxChkFtr, edtFtr);
    optQty_ = load(kOpt, kMaxOptQty, cbxChkOpt, edtOPT);

    QStringList rows;
    iniCutXOrd->ReadSectionValues(kGrid, &rows);
    grid->setRowCount(0);
    for (const QString& line : rows) {
        // For "1=a;b;c;d;" the part after "=" splits into five, the last one empty; only four are
        // used. Without a "=" indexOf gives -1 and the whole line is taken.
        const QStringList fields = line.mid(line.indexOf(u'=') + 1).split(u';');
        const int r = grid->rowCount();
        grid->insertRow(r);
        for (int c = 0; c < kGridFields; ++c)
            grid->setItem(r, c + 1, new QTableWidgetItem(c < fields.size() ? fields[c] : QString()));
    }
    // ControlChanged returned early during the load, so the edits are brought in line with the
    // boxes here.
    EnableEdits();
    loading_ = false;
    QelLog(QStringLiteral("frmCutXOrd.LoadToIni End"));
}

bool TfrmCutXOrd::SaveToIni()
{
    // An unticked box is written as 0, so the next load finds it off again.
    if (!cbxChkFtr->isChecked()) edtFtr->setText(QStringLiteral("0"));
    if (!cbxChkOpt->isChecked()) edtOPT->setText(QStringLiteral("0"));
    const bool ftrOn = cbxChkFtr->isChecked();
    const bool optOn = cbxChkOpt->isChecked();
    const int ftr = EditQty(edtFtr);
    const int opt = EditQty(edtOPT);

    bool ok = true;
    const auto refuse = [&ok](const QString& text) {
        Prompts().ShowMessage(DispStr(text));
        ok = false;
    };
    // The else shows the zero message once even when both edits are 0; the two cap checks below
    // can each add their own.
    if (ftrOn && ftr == 0) refuse(kZeroQtyText);
    else if (optOn && opt == 0) refuse(kZeroQtyText);
    if (ftrOn && ftr > kMaxFtrQty) refuse(kFtrTooBigText + QString::number(kMaxFtrQty));
    if (optOn && opt > kMaxOptQty) refuse(kOptTooBigText + QString::number(kMaxOptQty));
    if (!ok) return false;

    // Written anew: the file holds exactly what is shown.
    QFile::remove(file_);
    auto ini = std::make_unique<TWenloIni>(file_);
    ini->OwnerOnly = true;
    ini->WriteString(kQty, kFtr, edtFtr->text());
    ini->WriteString(kQty, kOpt, edtOPT->text());
    for (int r = 0; r < grid->rowCount(); ++r) {
        QString row;
        for (int c = 1; c <= kGridFields; ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            row += (item ? item->text() : QString()) + u';';
        }
        // Keys are numbered from 1 again at each save, so a deleted row leaves no gap.
        ini->WriteString(kGrid, QString::number(r + 1), row);
    }
    try {
        ini->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
        Prompts().ShowMessage(e.text());
        return false;
    }
    // Reached only after the write succeeded; a refused or failed save leaves the limits GetQty
    // uses as they were.
    iniCutXOrd = std::move(ini);
    ftrQty_ = ftr;
    optQty_ = opt;
    return true;
}

void TfrmCutXOrd::DeleteRow()
{
    if (grid->rowCount() == 0) {
        Prompts().ShowMessage(DispStr(QStringLiteral("無資料...")));
        return;
    }
    if (!Prompts().Confirm(DispStr(QStringLiteral("確認")), DispStr(QStringLiteral("確定刪除 ? ")))) return;
    if (dlgConfig()) dlgConfig()->PageChanged();
    // currentRow is -1 when no row is current; the first row is removed then. The file keeps the
    // row until SaveToIni.
    grid->removeRow(std::max(grid->currentRow(), 0));
}

void TfrmCutXOrd::ControlChanged(QCheckBox* checked)
{
    if (loading_) return;
    // Comes before setFocus, as a disabled edit cannot take the focus.
    EnableEdits();
    QLineEdit* edit = checked == cbxChkFtr ? edtFtr : checked == cbxChkOpt ? edtOPT : nullptr;
    if (edit && edit->isVisible()) edit->setFocus();
    if (dlgConfig()) dlgConfig()->PageChanged();
}

void TfrmCutXOrd::EnableEdits()
{
    edtFtr->setEnabled(cbxChkFtr->isChecked());
    edtOPT->setEnabled(cbxChkOpt->isChecked());
}
