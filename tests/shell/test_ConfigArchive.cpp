// The settings archive and the reset: what goes into the archive, where its
// entries come back to, what it may never write, and the "QEL.ini" a reset
// leaves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include "common/AnsiCodec.h"
#include "shell/settings/ConfigArchive.h"
#include "shell/settings/DialogConfig.h"
#include "shell/login/LastLoginPW.h"
#include "tests/support/shell/OdrTestKit.h"
#include "common/SecretStore.h"
#include "tests/support/shell/ShellTestKit.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

// Exports, imports and resets settings files in temporary folders and compares the results byte
// for byte, since line ends and code page must survive. The unzip tool judges the archives the
// program writes, and Python's zipfile makes hostile or odd ones for the import; tests that need
// these tools are skipped where they are missing. The secret filter is also tested directly on
// byte arrays. The dialog tests press the buttons with recorded prompts, a password store in
// memory and a Terminate hook that notes a stop instead of ending the program.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders, so a name like "User/config.ini" can be written directly. A
// failed ASSERT leaves only this helper; the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Waits up to 30 seconds and gives the standard output decoded as UTF-8. A test that must see the
// raw bytes runs its own QProcess.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool HaveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// An archive with exactly the given entry names and contents, whatever they say.
void MakeZip(const QString& zipPath, const QList<QPair<QString, QByteArray>>& entries)
{
    // The archive path is sys.argv[1]. Entry i has its name at 2 + 2i and its content at 3 + 2i,
    // so the first entry uses 2 and 3, the second 4 and 5.
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    // The second argument keeps the place of the script, which is complete only after the loop.
    QStringList args{QStringLiteral("-c"), QString(), zipPath};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        script +=
            QStringLiteral("z.writestr(sys.argv[%1], bytes.fromhex(sys.argv[%2]))\n").arg(2 + 2 * i).arg(3 + 2 * i);
        // The content travels as hex, so zero bytes and line ends pass through the command line
        // unchanged.
        args << entries[i].first << QString::fromLatin1(entries[i].second.toHex());
    }
    script += QStringLiteral("z.close()\n");
    args[1] = script;
    int rc = -1;
    RunTool(QStringLiteral("python3"), args, &rc);
    ASSERT_EQ(rc, 0);
}

// Names and contents, as in a folder after an import.
QStringList FilesBelow(const QString& dir)
{
    // Gathers paths relative to dir, with a subfolder's name in front of its files; an empty
    // folder leaves no trace. The sort puts upper case before lower, which is why "config/" comes
    // after "Wave.ini" in the expected lists.
    QStringList result;
    QDir d(dir);
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isDir()) {
            for (const QString& sub : FilesBelow(fi.absoluteFilePath())) result << fi.fileName() + u'/' + sub;
        } else {
            result << fi.fileName();
        }
    }
    return result;
}

class ConfigArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        // A skip in SetUp keeps the test body from running at all.
        if (!HaveTools()) GTEST_SKIP() << "unzip and python3 are needed";
        ASSERT_TRUE(work.isValid());
    }
    // The path ends with a slash, because the tests append file names to it directly.
    QString Dir(const QString& name)
    {
        const QString d = work.path() + u'/' + name + u'/';
        QDir().mkpath(d);
        return d;
    }

    QTemporaryDir work;
};

TEST_F(ConfigArchiveTest, ExportLeavesSecretsOutAndImportPutsEveryFileBack)
{
    const QString from = Dir(QStringLiteral("from"));
    WriteBytes(from + "QuickTrades.ini", "[QT]\r\nA=1\r\n");
    WriteBytes(from + "QTStyle.Ini", "[Style]\r\nColor=clRed\r\n");
    // Spelled in lower case here, the file is found all the same and enters the archive under its
    // fixed spelling, QTFtrLst.ini_C.
    WriteBytes(from + "qtftrlst.ini_C", "[L]\r\nX=TXF\r\n");
    WriteBytes(from + "Wave.ini", "[frmWave]\r\np001=/snd/a.wav\r\n");
    // Pin, ekeypwd and epwd must all go; the certificate's path is no secret and stays.
    WriteBytes(from + "EKeys_A123.ini",
               "[0005678]\r\nCertPath=/c/a.pfx\r\nPin=1234\r\nekeypwd=c2VjcmV0\r\nepwd=old\r\n");
    WriteBytes(from + "config/Menu.ini", "[Menu]\r\nM=1\r\n");
    WriteBytes(from + "User/config.ini",
               "[USER]\r\nLastLoginID=A123\r\nLastLoginPW=cHc=\r\nVYNInx=2\r\n[Config]\r\nAllDel=1\r\n");
    WriteBytes(from + "User/iniPos.ini", "[Pos]\r\nL=1\r\n");
    // These two bytes are no valid UTF-8, so a copy that went through a text conversion would come
    // back changed.
    WriteBytes(from + "User/User.ini", "[U]\r\nK=\xA4\xA4\r\n"); // code page 950
    WriteBytes(from + "QEL.ini", "[QELServer]\r\nIP=10.0.0.1\r\n");
    WriteBytes(from + "EKeys_OTHER.ini", "[x]\r\nCertPath=/c/b.pfx\r\n"); // another login: not exported

    const QString zip = work.path() + "/backup.zip";
    const TConfigArchiveResult out = ExportConfigArchive(from, QStringLiteral("A123"), zip);
    ASSERT_TRUE(out.ok) << out.error.toStdString();

    // The listing is in archive order. Entries carry bare names: config/Menu.ini is stored as
    // Menu.ini, and the import has to know its folder.
    const QStringList names =
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(names, (QStringList{"QuickTrades.ini", "QTStyle.Ini", "Wave.ini", "QTFtrLst.ini_C", "EKeys_A123.ini",
                                  "Menu.ini", "config.ini", "iniPos.ini", "User.ini", "qel.ini"}));
    int rc = -1;
    // Has unzip check the stored checksums; exit code 0 means the archive is intact.
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("EKeys_A123.ini")}),
              QStringLiteral("[0005678]\r\nCertPath=/c/a.pfx\r\n"));
    // The export drops the saved password but keeps LastLoginID, which only the import removes.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("config.ini")}),
              QStringLiteral("[USER]\r\nLastLoginID=A123\r\nVYNInx=2\r\n[Config]\r\nAllDel=1\r\n"));
    // The verbose listing shows the method, so the entries are compressed and not merely stored.
    EXPECT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-v"), zip}).contains(QStringLiteral("Defl")));

    const QString to = Dir(QStringLiteral("to"));
    // The target already has a QEL.ini. The entry is called qel.ini and must replace this file
    // rather than put a second spelling next to it.
    WriteBytes(to + "QEL.ini", "[QELServer]\r\nIP=old\r\n");
    const TConfigArchiveResult in = ImportConfigArchive(to, zip);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(FilesBelow(to),
              (QStringList{"EKeys_A123.ini", "QEL.ini", "QTFtrLst.ini_C", "QTStyle.Ini", "QuickTrades.ini",
                           "User/User.ini", "User/config.ini", "User/iniPos.ini", "Wave.ini", "config/Menu.ini"}));
    EXPECT_EQ(ReadBytes(to + "QEL.ini"), QByteArray("[QELServer]\r\nIP=10.0.0.1\r\n"));
    EXPECT_EQ(ReadBytes(to + "User/User.ini"), ReadBytes(from + "User/User.ini"));
    EXPECT_EQ(ReadBytes(to + "config/Menu.ini"), ReadBytes(from + "config/Menu.ini"));
    // The next start remembers no login.
    EXPECT_EQ(ReadBytes(to + "User/config.ini"), QByteArray("[USER]\r\nVYNInx=2\r\n[Config]\r\nAllDel=1\r\n"));
}

// The settings reader trims every control byte from a line's ends, so a
// secret behind one is still the secret it reads: it stays out of the archive.
TEST_F(ConfigArchiveTest, ExportJudgesAKeyAsTheSettingsReaderReadsIt)
{
    // The line with the zero byte gives its length, nine, because a plain C string would end at
    // once. The literal before ekeypwd is split, as the e would otherwise be read as part of the
    // hex escape.
    const struct {
        QByteArray line;
        const char* key; // the name the reader finds it under; none when it finds none
    } cases[] = {
        {QByteArray("\x01Pin=1234"), "Pin"},
        {QByteArray("\x1F\x02" "ekeypwd=c2VjcmV0"), "ekeypwd"},
        {QByteArray("\x00Pin=1234", 9), "Pin"},
        {QByteArray("\x0e\tLastLoginPW=cHc="), "LastLoginPW"},
        {QByteArray("\x1b Pin\x01 =1234"), nullptr}, // a key with a control byte in it is still left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toHex().toStdString());
        // The index of the case, taken from its address, gives each one a folder of its own; the
        // archive goes one level above "from".
        const QString from = Dir(QStringLiteral("ctl%1/from").arg(&c - cases));
        const QByteArray text = "[0005678]\r\nCertPath=/c/a.pfx\r\n" + c.line + "\r\nNext=1\r\n";
        WriteBytes(from + "EKeys_A123.ini", text);
        // Shows first that the settings reader does find the secret behind the control byte, so
        // leaving the line out is needed and not just cautious.
        if (c.key) {
            const TWenloIni ini(from + "EKeys_A123.ini");
            EXPECT_FALSE(ini.ReadString(QStringLiteral("0005678"), QLatin1String(c.key), QString()).isEmpty())
                << "the reader reads the secret under its plain name";
        }
        const QString zip = from + "../out.zip";
        const TConfigArchiveResult out = ExportConfigArchive(from, QStringLiteral("A123"), zip);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        // Just the one line is gone; the key after it is still there.
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("EKeys_A123.ini")}),
                  QStringLiteral("[0005678]\r\nCertPath=/c/a.pfx\r\nNext=1\r\n"));
    }
}

TEST_F(ConfigArchiveTest, AnArchiveWritesOnlyToTheFixedPlaces)
{
    // User/config.ini is refused too, although the program keeps a file there: an entry must be a
    // bare name, and the program alone decides on the folder.
    const struct {
        const char* name;
        bool refused;
    } unsafe[] = {
        {"../evil.ini", true},  {"/tmp/evil.ini", true}, {"User/config.ini", true},
        {"..\\evil.ini", true}, {"C:evil.ini", true},    {"sub/../config.ini", true},
    };
    for (const auto& c : unsafe) {
        const QString base = Dir(QStringLiteral("case%1").arg(&c - unsafe));
        const QString to = base + "prog/";
        // The target lies one level below base, so an entry that climbs out with ../ would land
        // where the check of base sees it.
        QDir().mkpath(to);
        const QString zip = base + "in.zip";
        // The harmless entry comes first. An import that wrote while it read would leave
        // config.ini behind before it met the bad name.
        MakeZip(zip, {{"config.ini", "[Config]\r\nAllDel=1\r\n"}, {QString::fromLatin1(c.name), "[x]\r\nA=1\r\n"}});
        const TConfigArchiveResult r = ImportConfigArchive(to, zip);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_TRUE(FilesBelow(to).isEmpty()) << c.name << " " << FilesBelow(to).join(',').toStdString();
        EXPECT_EQ(FilesBelow(base), (QStringList{"in.zip"})) << c.name;
        // Another program may own a file of this name, so only one with exactly this content
        // counts as a failure.
        EXPECT_FALSE(QFile::exists("/tmp/evil.ini") && ReadBytes("/tmp/evil.ini") == "[x]\r\nA=1\r\n");
    }

    // Names in any case, the e-key file of any login; anything else is left in the archive.
    const QString to = Dir(QStringLiteral("mixed"));
    // The existing file is spelled in lower case and keeps that spelling when the entry QEL.INI
    // replaces its content.
    WriteBytes(to + "qel.ini", "[QELServer]\r\nIP=old\r\n");
    const QString zip = work.path() + "/mixed.zip";
    MakeZip(zip, {{"CONFIG.INI", "[Config]\r\nAllDel=1\r\n"},
                  {"ekeys_B77.INI", "[1]\r\nCertPath=/c\r\nPin=9\r\n"},
                  {"QEL.INI", "[QELServer]\r\nIP=new\r\n"},
                  {"readme.txt", "hello"},
                  {"QEL.exe", "MZ"}});
    const TConfigArchiveResult r = ImportConfigArchive(to, zip);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Unknown names do not make the import fail, unlike a name with a path in it; they are listed
    // in archive order.
    EXPECT_EQ(r.skipped, (QStringList{"readme.txt", "QEL.exe"}));
    EXPECT_EQ(FilesBelow(to), (QStringList{"User/config.ini", "ekeys_B77.INI", "qel.ini"}));
    EXPECT_EQ(ReadBytes(to + "qel.ini"), QByteArray("[QELServer]\r\nIP=new\r\n"));
    // Secrets are removed on the way in as well, so an archive made elsewhere cannot bring a PIN
    // along.
    EXPECT_EQ(ReadBytes(to + "ekeys_B77.INI"), QByteArray("[1]\r\nCertPath=/c\r\n"));

    // Two entries for one place, or an archive that is no archive: nothing.
    const QString twice = Dir(QStringLiteral("twice"));
    // The two names differ only in case and stand for one file. Neither is taken, since choosing
    // one would drop the other without a word.
    MakeZip(work.path() + "/twice.zip", {{"Wave.ini", "a"}, {"WAVE.INI", "b"}});
    EXPECT_FALSE(ImportConfigArchive(twice, work.path() + "/twice.zip").ok);
    // The content starts with the mark of a zip entry, so a check of the first bytes alone would
    // let it pass.
    WriteBytes(work.path() + "/junk.zip", "PK\x03\x04 not really");
    EXPECT_FALSE(ImportConfigArchive(twice, work.path() + "/junk.zip").ok);
    EXPECT_TRUE(FilesBelow(twice).isEmpty());
}

TEST_F(ConfigArchiveTest, ExportWithNothingToExportSaysSo)
{
    const TConfigArchiveResult r =
        ExportConfigArchive(Dir(QStringLiteral("empty")), QStringLiteral("A1"), work.path() + "/none.zip");
    EXPECT_FALSE(r.ok);
    // A failed export leaves no empty archive behind.
    EXPECT_FALSE(QFile::exists(work.path() + "/none.zip"));
}

TEST_F(ConfigArchiveTest, APinAfterAByteOrderMarkIsNotExported)
{
    const QString from = Dir(QStringLiteral("bom"));
    // The first PIN stands directly after the mark, before any section. A filter that took the
    // mark as part of the key would not recognise it.
    WriteBytes(from + "EKeys_A123.ini", "\xEF\xBB\xBFPin=1234\r\n[0005678]\r\nCertPath=/c/a.pfx\r\nPin=77\r\n");
    const QString zip = work.path() + "/bom.zip";
    const TConfigArchiveResult out = ExportConfigArchive(from, QStringLiteral("A123"), zip);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    // As bytes: a text made of them would take the mark for its own.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("EKeys_A123.ini")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    // The line with the PIN goes, but the three bytes of the mark stay at the front of the file.
    EXPECT_EQ(unzip.readAllStandardOutput(), QByteArray("\xEF\xBB\xBF[0005678]\r\nCertPath=/c/a.pfx\r\n"));
}

TEST(ConfigSecrets, OnlyPasswordPinAndKeyLinesGo)
{
    // Names are compared whole and without the spaces around them: Pinned stays and " ekeypwd "
    // goes. A comment line stays even if it names a PIN.
    const QByteArray in = "[A]\r\nPin=1\r\nPinned=1\r\n ekeypwd = x\r\nepwd=y\r\nLastLoginPW=z\r\nFTPPassword=p\r\n"
                          ";Pin=comment\r\nLastLoginID=k\r\n[B]\r\npw=q\r\nName=\xA4\xA4=\r\n";
    EXPECT_EQ(WithoutSecrets(in), QByteArray("[A]\r\nPinned=1\r\n;Pin=comment\r\nLastLoginID=k\r\n[B]\r\n"
                                             "Name=\xA4\xA4=\r\n"));
    // Names match in any case, and a last line without a line end stays without one.
    EXPECT_EQ(WithoutKeys("[USER]\r\nlastloginid=1\r\nLastLoginPW=2\r\nX=3", {"LastLoginID", "LastLoginPW"}),
              QByteArray("[USER]\r\nX=3"));
    // A UTF-8 file with a byte-order mark: its first line is judged without it.
    EXPECT_EQ(WithoutSecrets("\xEF\xBB\xBFPin=1234\r\n[A]\r\nK=1\r\n"), QByteArray("\xEF\xBB\xBF[A]\r\nK=1\r\n"));
    EXPECT_EQ(WithoutSecrets("\xEF\xBB\xBF[A]\r\nPin=1\r\n"), QByteArray("\xEF\xBB\xBF[A]\r\n"));
    // A UTF-16 file stays UTF-16.
    QByteArray u16("\xFF\xFE");
    const QString text = QStringLiteral("[A]\r\nPin=1\r\nK=\u4e2d\r\n");
    // Each UTF-16 unit takes two bytes, so the length in bytes is twice the text's size.
    u16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray expected("\xFF\xFE");
    const QString kept = QStringLiteral("[A]\r\nK=\u4e2d\r\n");
    expected.append(reinterpret_cast<const char*>(kept.utf16()), kept.size() * 2);
    EXPECT_EQ(WithoutSecrets(u16), expected);
}

TEST(ConfigSecrets, EveryLineEndTheSettingsReaderKnowsEndsALine)
{
    struct Case {
        const char* name;
        QString end;
    };
    const Case cases[] = {{"CR only", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}};
    // Joins the lines and ends the last one too, so input and expected text differ only in the
    // lines left out.
    auto ini = [](const QStringList& lines, const QString& end) { return lines.join(end) + end; };
    const QStringList all{"[0005678]", "CertPath=/c/a.pfx", "Pin=1234", "epwd=old", "Name=\u4e2d"};
    const QStringList kept{"[0005678]", "CertPath=/c/a.pfx", "Name=\u4e2d"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With CR alone, a filter that split at LF only would see the file as a single line and
        // keep the secrets in it.
        EXPECT_EQ(WithoutSecrets(ToAnsi(ini(all, c.end))), ToAnsi(ini(kept, c.end)));
        // The last line without its end, and a file in UTF-16.
        EXPECT_EQ(WithoutSecrets(ToAnsi(ini(all, c.end) + "Pin=9")), ToAnsi(ini(kept, c.end)));
        auto u16 = [](const QString& text) {
            return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        EXPECT_EQ(WithoutSecrets(u16(ini(all, c.end))), u16(ini(kept, c.end)));
    }
}

class ConfigResetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestApp()); }
    TProgramFolder folder;
};

TEST_F(ConfigResetTest, ResetDeletesTheUserFilesAndRewritesTheLoadedQelIni)
{
    const QString dir = folder.Path();
    // Spellings, numbers and endings vary on purpose, as in qtstyle.ini, QuickTrades03.ini and
    // QTFtrLst.ini_4; the reset must find them anyway.
    for (const char* name :
         {"QuickTrades.ini", "QuickTrades03.ini", "qtstyle.ini", "Wave.ini", "QTFtrLst.ini_4", "CutXOrd.ini",
          "EKeys_A123.ini", "config/Menu.ini", "User/config.ini", "User/iniPos.ini", "User/User.ini"})
        WriteBytes(dir + name, "[x]\r\n");
    // The e-key file of another login and the site's QELGlobals.ini do not belong to the user
    // being reset and must survive.
    WriteBytes(dir + "EKeys_B9.ini", "[x]\r\n");
    WriteBytes(dir + "QELGlobals.ini", "[Params]\r\n");
    WriteBytes(dir + "QEL.ini", "[QELServer]\r\nIP=10.1.2.3\r\nport=8080\r\ngetfile=/get\r\nfolder=qel\r\nx=1\r\n"
                                "[Params]\r\nEnCutXOrd=0\r\nOther=5\r\n");
    // A second spelling would be the file the next start does not read.
    WriteBytes(dir + "qel.ini", "[QELServer]\r\nIP=stale\r\n");
    // Loaded before the reset, which takes the server settings from this object and writes them
    // back to the file.
    TWenloIni iniQEL(dir + "QEL.ini");

    const TConfigArchiveResult r = ResetConfigFiles(dir, QStringLiteral("A123"), iniQEL);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(FilesBelow(dir), (QStringList{"EKeys_B9.ini", "QEL.ini", "QELGlobals.ini"}));
    // Only the four server keys are carried over; x and Other are gone. The switches are set to 1
    // whatever they were: EnCutXOrd was 0, the other two were missing.
    EXPECT_EQ(ReadBytes(dir + "QEL.ini"),
              QByteArray("[QELServer]\r\nIP=10.1.2.3\r\nport=8080\r\ngetfile=/get\r\nfolder=qel\r\n[Params]\r\n"
                         "EnCutXOrd=1\r\nEnQTStopLoss=1\r\nEnQTTakeProfit=1\r\n"));
}

class ConfigDialogFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        if (!HaveTools()) GTEST_SKIP() << "unzip and python3 are needed";
        // Prompts and password store are registered before the dialog is made, so it never runs
        // with the real ones.
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        secretsReg = TRegistration(SecretStoreSlot(), &secrets);
        dir = folder.Path();
        WriteBytes(dir + "QEL.ini", "[QELServer]\r\nIP=1.2.3.4\r\nport=80\r\ngetfile=g\r\nfolder=f\r\n");
        iniQEL = std::make_unique<TWenloIni>(dir + "QEL.ini");
        iniConfig = std::make_unique<TWenloIni>(dir + "User/config.ini");
        dlg = std::make_unique<TdlgConfig>(nullptr, iniConfig.get(), iniQEL.get(), dir);
        // Notes the reason, with "+save" added when saving is asked for. The comparisons below
        // therefore also show that the stop came without a save.
        dlg->Terminate = [this](const QString& reason, bool save) { stops << reason + (save ? "+save" : ""); };
        // A stored password, kept under a key made from the program's folder, so the tests can see
        // it being forgotten.
        secrets.Write(LastLoginPWKey(dir), QStringLiteral("secret"));
    }
    void TearDown() override
    {
        // The dialog goes first, as it holds plain pointers to the two settings objects and uses
        // the registered services.
        dlg.reset();
        promptsReg.Reset();
        secretsReg.Reset();
    }

    TProgramFolder folder;
    QString dir;
    TRecordingPrompts prompts;
    TMemorySecretStore secrets;
    std::unique_ptr<TWenloIni> iniQEL, iniConfig;
    std::unique_ptr<TdlgConfig> dlg;
    QStringList stops;
    TRegistration promptsReg, secretsReg;
};

TEST_F(ConfigDialogFilesTest, ImportEndsTheProgramAndForgetsThePassword)
{
    const QString zip = dir + "Tmp/in.zip";
    QDir().mkpath(dir + "Tmp");
    MakeZip(zip, {{"config.ini", "[USER]\r\nLastLoginID=X\r\n"}});

    // With the question answered no, a chosen archive must change no file and stop nothing.
    prompts.answer = false;
    dlg->ChooseZipFile = [&](bool) { return zip; };
    dlg->btn_INIImportClick();
    EXPECT_TRUE(stops.isEmpty());
    EXPECT_FALSE(QFile::exists(dir + "User/config.ini"));

    prompts.answer = true;
    dlg->btn_INIImportClick();
    EXPECT_EQ(prompts.questions.last(), QStringLiteral("請確認是否匯入設定檔?\n若確定則系統會自動關閉!"));
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("匯入完成!\n再次啟動系統生效!"));
    EXPECT_EQ(stops, QStringList{"TdlgConfig.btn_INIImportClick"});
    // LastLoginID was the only key in the section, so the bare section heading is left.
    EXPECT_EQ(ReadBytes(dir + "User/config.ini"), QByteArray("[USER]\r\n"));
    EXPECT_FALSE(secrets.Read(LastLoginPWKey(dir)).has_value());

    // A refused archive keeps the program running.
    stops.clear();
    MakeZip(zip, {{"../x.ini", "x"}});
    dlg->btn_INIImportClick();
    EXPECT_TRUE(stops.isEmpty());
    EXPECT_TRUE(prompts.messages.last().startsWith(QStringLiteral("設定檔匯入失敗!")));
}

TEST_F(ConfigDialogFilesTest, ExportAndResetFromTheDialog)
{
    WriteBytes(dir + "Wave.ini", "[frmWave]\r\ncb001=0\r\n");
    const QString zip = dir + "out.zip";
    // Gives a path only when asked for a place to save, so an export that asked for a file to open
    // would get none.
    dlg->ChooseZipFile = [&](bool forSave) { return forSave ? zip : QString(); };
    dlg->LMDButton3Click();
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("匯出完成!"));
    EXPECT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}).contains(QStringLiteral("Wave.ini")));

    // As with the import, answering no must leave the files and the program as they are.
    prompts.answer = false;
    dlg->btn_ResetClick();
    EXPECT_TRUE(QFile::exists(dir + "Wave.ini"));
    EXPECT_TRUE(stops.isEmpty());
    prompts.answer = true;
    dlg->btn_ResetClick();
    EXPECT_FALSE(QFile::exists(dir + "Wave.ini"));
    EXPECT_EQ(stops, QStringList{"TdlgConfig.btn_ResetClick"});
    // The server's address survives the reset, so the next start still finds it.
    EXPECT_TRUE(ReadBytes(dir + "QEL.ini").startsWith("[QELServer]\r\nIP=1.2.3.4\r\n"));
    // The password lies outside the settings files, so deleting those would not remove it; the
    // reset has to clear it separately.
    EXPECT_FALSE(secrets.Read(LastLoginPWKey(dir)).has_value());
}

} // namespace
