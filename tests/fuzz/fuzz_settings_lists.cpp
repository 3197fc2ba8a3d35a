// Fuzz target: the lists read from files the update server sends or the
// site keeps: the foreign id maps ("trapats.csv", "plenorvyn.csv"), the site
// settings' lists (phonetic overrides, sources, commodity types, order
// types and the rest of the start lists) and the change-account file.
//
// Input: one mode byte (its value modulo 4: the two id maps, the site
// settings, the change-account file), then the file.
//
// No file may make a reader fail. An id map reads at most its bound of
// lines; the change-account lines come back as they were when written and
// read again, and merged with the accounts every line is one account's and
// every account has one.
#include <QFile>
#include <cstdint>

#include "common/WenloIni.h"
#include "model/market/ExCTypes.h"
#include "model/core/ProgramState.h"
#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/FormChgAcc.h"
#include "shell/settings/SiteSettings.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

const QString& Dir()
{
    static const QString path = fuzz::MemoryTempDir("fuzz_settings_lists");
    return path;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "the file is written");
}

void IdMap(const QString& path, bool trapats)
{
    TExFtrMapping maps;
    const int lines = trapats ? LoadTrapatsFile(path, maps) : LoadPlenorvynFile(path, maps);
    Check(lines >= 0 && lines <= kMaxMapLines, "an id map reads within its bound");
}

void SiteSettings(const QString& path)
{
    fuzz::ScopedState state;
    TWenloIni globals(path);
    TWenloIni qel(Dir() + QStringLiteral("QEL.ini"));
    const TMainSettings main = ReadGlobals(globals, qel);
    (void)main;
    LoadStartLists(globals);
    for (const QString& host : FeedHostList()) fuzz::Touch(host);
    fuzz::Touch(SourceCodeOf(QStringLiteral("A")));
    fuzz::Touch(int64_t(BPMTable().Count()));
    if (TExCTYPEs* types = ExCTYPEs())
        for (int i = 0; i < types->Count(); ++i) Check(types->GetExCTYPE(i) != nullptr, "a commodity type is there");
    FreeStartLists();
}

void ChgAcc(const QString& path)
{
    const QStringList lines = ReadChgAccFile(path);
    for (const QString& l : lines) fuzz::Touch(ChgAccField(l, 1) + ChgAccField(l, 3));
    // Accounts of both kinds, made once and kept: the merge only reads them.
    static TAcc* const stk = [] {
        auto* a = new TAcc();
        a->AccNo = QStringLiteral("0012345");
        a->SetName(QStringLiteral("戶一"));
        return a;
    }();
    static TXAcc* const ftr = [] {
        auto* a = new TXAcc();
        a->AccNo = QStringLiteral("0054321");
        a->SetName(QStringLiteral("期一"));
        return a;
    }();
    const QList<TAccObj*> accounts{stk, ftr};
    QList<TChgAccLine> merged = MergeChgAccs(lines, accounts);
    for (const TChgAccLine& l : merged) Check(accounts.contains(l.Acc), "a merged line is one of the accounts");
    for (TAccObj* acc : accounts) {
        bool listed = false;
        for (const TChgAccLine& l : merged) listed = listed || l.Acc == acc;
        Check(listed, "every account has its line");
    }
    SortChgAccLines(merged);
    const QString again = Dir() + QStringLiteral("chgacc-again.txt");
    QString error;
    Check(WriteChgAccFile(again, lines, error), "the lines are written");
    Check(ReadChgAccFile(again) == lines, "the lines read back as they were written");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_settings_lists");
    fuzz::DropSinks();
    const QString path = Dir() + QStringLiteral("input.txt");
    Write(path, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    switch (data[0] % 4) {
    case 0: IdMap(path, true); break;
    case 1: IdMap(path, false); break;
    case 2: SiteSettings(path); break;
    default: ChgAcc(path); break;
    }
    return 0;
}
