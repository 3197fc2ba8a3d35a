/*
 * Mirrors the state of a TNewLoadFile in a borderless window. The loader's signals drive it: a
 * changed file list rebuilds the rows and shows the window, a changed row refreshes one line, and
 * a successful end closes it. Rows are matched to files by index alone, so rows_ must follow the
 * order of loader_.Files(). Nothing is written back to the loader.
 */
#include "shell/login/FormNewLoadFile.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "gateway/reffiles/NewLoadFile.h"
#include "common/TextUtil.h"

namespace {
constexpr int kRowHeight = 40;
constexpr int kTopHeight = 40;
constexpr int kBorder = 5;
constexpr int kColumnWidth = 400;
} // namespace

TfrmNewLoadFile::TfrmNewLoadFile(TNewLoadFile& loader, bool twoColumns, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      loader_(loader),
      twoColumns_(twoColumns)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    box->setSpacing(0);
    top_ = new QLabel(this);
    top_->setFixedHeight(kTopHeight);
    top_->setAlignment(Qt::AlignCenter);
    box->addWidget(top_);
    rowsBox_ = new QWidget(this);
    grid_ = new QGridLayout(rowsBox_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    box->addWidget(rowsBox_);
    connect(&loader_, &TNewLoadFile::rowsChanged, this, [this] {
        Rebuild();
        show();
    });
    connect(&loader_, &TNewLoadFile::rowChanged, this, &TfrmNewLoadFile::ShowRow);
    connect(&loader_, &TNewLoadFile::topChanged, this, [this](const QString& text, bool error) {
        top_->setText(text);
        top_->setStyleSheet(error ? QStringLiteral("color: red") : QString());
        // The archive is fetched blocking: let the label repaint.
        top_->repaint();
    });
    connect(&loader_, &TNewLoadFile::runEnded, this, [this](bool ok) {
        // After a failed run the window stays open, leaving the red states readable.
        if (ok) close();
    });
}

TfrmNewLoadFile::~TfrmNewLoadFile() { instanceSlot_.Reset(); }

void TfrmNewLoadFile::Rebuild()
{
    // Rows hold plain pointers to children of rowsBox_. Deleting a widget also takes it out of the
    // grid, so the cells are free for the new rows.
    for (Row& r : rows_) {
        delete r.caption;
        delete r.bar;
        delete r.state;
    }
    rows_.clear();
    const auto& files = loader_.Files();
    for (size_t i = 0; i < files.size(); ++i) {
        Row r;
        r.caption = new QLabel(files[i]->DispName() + u' ', rowsBox_);
        r.caption->setFixedWidth(150);
        r.caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r.bar = new QProgressBar(rowsBox_);
        r.bar->setTextVisible(false);
        // The bar stands full until the first rowChanged for this row brings the real percentage.
        r.bar->setValue(100);
        r.state = new QLabel(files[i]->StatusText, rowsBox_);
        const int col = twoColumns_ ? int(i % 2) : 0;
        const int line = twoColumns_ ? int(i / 2) * 2 : int(i) * 2;
        grid_->addWidget(r.caption, line, col * 2, 2, 1);
        grid_->addWidget(r.bar, line, col * 2 + 1);
        grid_->addWidget(r.state, line + 1, col * 2 + 1);
        rows_.push_back(r);
    }
    const int n = int(files.size());
    // Rounded up for an odd count: 5 files in two columns need 3 lines, giving 800 wide and 3 * 40
    // + 40 + 2 * 5 = 170 high.
    const int lines = twoColumns_ ? (n + 1) / 2 : n;
    setFixedSize(twoColumns_ ? 2 * kColumnWidth : kColumnWidth, lines * kRowHeight + kTopHeight + 2 * kBorder);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        // Centred across, with the bottom edge at the middle of the available screen height.
        move(g.x() + (g.width() - width()) / 2, g.y() + g.height() / 2 - height());
    }
}

void TfrmNewLoadFile::ShowRow(int row)
{
    // Checked against both lists, because the loader's files may differ in number from the rows
    // built last.
    if (row < 0 || row >= RowCount() || row >= int(loader_.Files().size())) return;
    const TFileTypeObj& f = *loader_.Files()[size_t(row)];
    Row& r = rows_[size_t(row)];
    r.state->setText(DispStr(f.StatusText));
    r.state->setStyleSheet(IsErrStatus(f.LoadStatus) ? QStringLiteral("color: red") : QString());
    r.bar->setValue(f.Percent);
}

QString TfrmNewLoadFile::TopText() const { return top_->text(); }

QString TfrmNewLoadFile::RowText(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].state->text() : QString();
}

void TfrmNewLoadFile::mousePressEvent(QMouseEvent* e)
{
    // The grip point relative to the window's corner; subtracting it while dragging keeps the same
    // spot under the pointer.
    dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TfrmNewLoadFile::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - dragFrom_);
}
