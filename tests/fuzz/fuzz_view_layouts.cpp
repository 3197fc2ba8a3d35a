// Fuzz target: the account windows' stored layouts and the split-order
// file, which the settings import may have brought from anywhere, taken as
// the windows take them: the order list, the derivatives positions and the
// foreign positions made over the files (places, fonts, row heights and
// column widths applied to the real grid) and shown offscreen; the split
// sizes and rows of "User/CutXOrd.ini" loaded into their window.
//
// Input: one mode byte (0 mod 4: the order list; 1: the derivatives
// positions; 2: the foreign positions; 3: the split-order file), then the
// file. For the windows the same text is the user's file ("User.ini" or
// "Client.ini") and "User/config.ini", so one input reaches both.
//
// Every window stays on the screens (or at the least size its controls
// need), its rows, fonts and columns within what the window can set, and
// paints; a split size is within its box.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <cstdint>
#include <memory>

#include "common/WenloIni.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XOdrBooks.h"
#include "tests/fuzz/FuzzWorld.h"
#include "views/ViewParts.h"
#include "views/orders/FormCutXOrd.h"
#include "views/orders/FormXOdrs.h"
#include "views/positions/FormRTXHolds.h"
#include "views/positions/FormXExHolds.h"

namespace {
using fuzz::Check;

void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

struct World {
    QString dir;
    QRect area;
    std::unique_ptr<fuzz::ScopedState> state;

    World()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        dir = fuzz::MemoryTempDir("fuzz_view_layouts");
        // Qt's runtime folder goes with the process's own, not left in the
        // temporary folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.chopped(1)));
        static int argc = 1;
        static char name[] = "fuzz_view_layouts";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // kept for the process
        qInstallMessageHandler(DropQtMessages);
        state = std::make_unique<fuzz::ScopedState>();
        CreateXOdrBooks();
        CreateStkBooks();
        for (const QScreen* s : QGuiApplication::screens()) area |= s->availableGeometry();
    }
    QString Write(const char* name, const uint8_t* data, size_t size) const
    {
        const QString path = dir + QString::fromLatin1(name);
        QFile f(path);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                  && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
              "the input file is written");
        return path;
    }
    void CheckPlace(QWidget& w) const
    {
        const QSize least = w.minimumSizeHint();
        Check(w.width() >= 1 && w.height() >= 1, "a window has a size");
        Check(w.width() <= std::max(area.width(), least.width()), "a window fits the screens' width");
        Check(w.height() <= std::max(area.height(), least.height()), "a window fits the screens' height");
        Check(area.contains(QPoint(std::max(w.x(), area.left()), w.y())), "a window's top is on a screen");
        Check(!w.grab(QRect(0, 0, 64, 64)).isNull(), "a window paints");
    }
};

World& TheWorld()
{
    static World* world = new World(); // kept for the process
    return *world;
}

void CheckGrid(const QTableView& grid)
{
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        Check(grid.columnWidth(c) >= 0 && grid.columnWidth(c) <= kMaxStoredColumnWidth, "a column within a screen");
    const int h = grid.verticalHeader()->defaultSectionSize();
    Check(h >= 1 && h <= kMaxStoredRowHeight, "rows as high as the window sets them");
    Check(grid.font().pointSize() <= kMaxStoredFontSize, "a font the font dialog offers");
}

// A window over the user's file and config.ini, both the input, shown.
template <class Form>
std::unique_ptr<Form> Shown(World& w, TWenloIni& user, TWenloIni& config)
{
    auto form = std::make_unique<Form>(nullptr, &user, &config);
    form->show();
    w.CheckPlace(*form);
    return form;
}

void OrderList(World& w, const uint8_t* data, size_t size)
{
    TWenloIni user(w.Write("User.ini", data, size)), config(w.Write("config.ini", data, size));
    const auto form = Shown<TfrmXOdrs>(w, user, config);
    CheckGrid(*form->GridXOdrs);
    Check(form->GridXOdrs->horizontalHeader()->height() <= kMaxStoredRowHeight + 1, "a header as high as a row");
}

void DerivativesPositions(World& w, const uint8_t* data, size_t size)
{
    TWenloIni user(w.Write("User.ini", data, size)), config(w.Write("config.ini", data, size));
    CheckGrid(*Shown<TfrmRTXHolds>(w, user, config)->grid);
}

void ForeignPositions(World& w, const uint8_t* data, size_t size)
{
    TWenloIni client(w.Write("Client.ini", data, size));
    TWenloIni config(w.Write("config.ini", data, size));
    auto form = std::make_unique<TfrmXExHolds>(nullptr, &client, &config, w.dir);
    form->show();
    w.CheckPlace(*form);
    for (const QTableView* grid : {form->GridXHolds, form->SG01})
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            Check(grid->columnWidth(c) >= 0 && grid->columnWidth(c) <= kMaxStoredColumnWidth,
                  "a column within a screen");
}

void SplitSizes(World& w, const uint8_t* data, size_t size)
{
    const QString file = w.Write("CutXOrd.ini", data, size);
    auto form = std::make_unique<TfrmCutXOrd>(nullptr, file);
    form->show();
    const std::pair<QLineEdit*, int> boxes[] = {{form->edtFtr, TfrmCutXOrd::kMaxFtrQty},
                                                {form->edtOPT, TfrmCutXOrd::kMaxOptQty}};
    for (const auto& [edit, cap] : boxes) {
        bool ok = false;
        const int n = edit->text().toInt(&ok);
        Check(ok && n >= 0 && n <= cap, "a split size within its box");
    }
    Check(form->cbxChkFtr->isChecked() == (form->edtFtr->text() != QStringLiteral("0")), "the box checked with a size");
    for (int r = 0; r < form->grid->rowCount(); ++r)
        for (int c = 1; c < form->grid->columnCount(); ++c)
            if (const QTableWidgetItem* item = form->grid->item(r, c)) fuzz::Touch(item->text());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::DropSinks();
    World& w = TheWorld();
    switch (data[0] % 4) {
    case 0: OrderList(w, data + 1, size - 1); break;
    case 1: DerivativesPositions(w, data + 1, size - 1); break;
    case 2: ForeignPositions(w, data + 1, size - 1); break;
    default: SplitSizes(w, data + 1, size - 1); break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
