/*
 * Checks the TExCTYPEs and TExchanges lists and the fill of the former from an ini file. Entries
 * are handed over as unique_ptr and read back by id, caption or index. The fill tests go through a
 * real file: WriteIni writes it, TWenloIni reads it, and FillExCTYPEs files the entries. The
 * QTemporaryDir has to stay in scope meanwhile, because its destructor deletes the directory.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "model/market/ExCTypes.h"
#include "common/WenloIni.h"

namespace {

TEST(ExCTYPEs, FindByIdTrimsAndIgnoresCase)
{
    TExCTYPEs list;
    EXPECT_TRUE(list.AddExCTYPE(std::make_unique<TExCTYPE>("IDX", "Index")));
    EXPECT_TRUE(list.AddExCTYPE(std::make_unique<TExCTYPE>("ENG", "Energy")));
    EXPECT_FALSE(list.AddExCTYPE(std::make_unique<TExCTYPE>("idx", "Other"))); // the first one stays

    ASSERT_EQ(list.Count(), 2);
    for (const char* id : {"IDX", " IDX ", "idx", "Idx\t"}) {
        ASSERT_NE(list.FindExCTYPEById(id), nullptr) << id;
        EXPECT_EQ(list.FindExCTYPEById(id)->Caption(), "Index") << id;
    }
    EXPECT_EQ(list.FindExCTYPEById("MET"), nullptr);
    // Sorted by id.
    EXPECT_EQ(list.GetExCTYPE(0)->Id(), "ENG");
    EXPECT_EQ(list.GetExCTYPE(1)->Id(), "IDX");
}

TEST(ExCTYPEs, FindByCaptionIsExact)
{
    TExchanges list;
    list.AddExchange(std::make_unique<TExchange>("SGX", "Singapore"));
    list.AddExchange(std::make_unique<TExchange>("CME", "Chicago"));
    // Shares its caption with CME and sorts before it by id, although it is added later.
    list.AddExchange(std::make_unique<TExchange>("CBT", "Chicago"));
    ASSERT_NE(list.FindExchangeByCaption("Chicago"), nullptr);
    EXPECT_EQ(list.FindExchangeByCaption("Chicago")->Id(), "CBT"); // first in key order
    EXPECT_EQ(list.FindExchangeByCaption("chicago"), nullptr);
    EXPECT_EQ(list.FindExchangeByCaption("Chicago "), nullptr);
}

TEST(ExCTYPEs, IndexOutsideGivesNil)
{
    TExchanges list;
    EXPECT_EQ(list.GetExchange(0), nullptr);
    list.AddExchange(std::make_unique<TExchange>("SGX", "Singapore"));
    EXPECT_EQ(list.GetExchange(-1), nullptr);
    EXPECT_EQ(list.GetExchange(1), nullptr);
    EXPECT_NE(list.GetExchange(0), nullptr);
}

QString WriteIni(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("QELGlobals.ini");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // f closes as it goes out of scope, so the text is written out before the caller opens the
    // path.
    return path;
}

TEST(ExCTYPEs, FilledFromSettings)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "[ExCTYPE]\r\nIDX=Index\r\nENG=Energy\r\nIDX=Again\r\nno key line\r\n"
                                       "[Exchange]\r\n[Params]\r\nX=1\r\n");
    TWenloIni ini(path);
    TExCTYPEs types;
    // The result counts key lines, not filed entries: IDX, ENG and the second IDX make 3. The
    // second IDX is a duplicate and is not filed, which leaves 2.
    EXPECT_EQ(FillExCTYPEs(types, ini), 3);
    ASSERT_EQ(types.Count(), 2);
    EXPECT_EQ(types.FindExCTYPEById("IDX")->Caption(), "Index");
    EXPECT_EQ(types.FindExCTYPEById("ENG")->Caption(), "Energy");
}

TEST(ExCTYPEs, SectionWithoutKeysGivesNothing)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "[ExCTYPE]\r\n[Params]\r\nX=1\r\n");
    TWenloIni ini(path);
    TExCTYPEs types;
    EXPECT_EQ(FillExCTYPEs(types, ini), 0);
    EXPECT_EQ(types.Count(), 0);
}

} // namespace
