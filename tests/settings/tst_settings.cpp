/*
 * Tests the settings layer inside a throwaway home folder. It covers the profile singleton loading
 * and saving every setting to a registry-style text file, typed reads and writes through a
 * file-backed registry access object, the parser's handling of good and damaged lines, and the
 * session autostart entry. init gives each test a new TestEnvironment and destroys any profile
 * instance, so the next Instance() starts from an empty folder. restart() imitates a new program
 * start by destroying and reloading the singleton. Each _data function fills QTest rows that the
 * test of the same name fetches.
 */
#include "platform/AppPaths.h"
#include "platform/InstalledProgram.h"
#include "settings/AutostartEntry.h"
#include "settings/CGeneralProfile.h"
#include "settings/FileRegistryBackend.h"
#include "settings/RegistryFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTest>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// Every profile setting lives under this one key. Tests that write a file by hand start it with
// configSection, the same key as a section header, so the profile finds their values.
const QString configKey = QStringLiteral("software\\Marrowick\\config");
const QByteArray configSection = "[software\\Marrowick\\config]\n";

// The 24 names, in the order a first start writes them. firstStartStoresEverySettingInOrder
// compares against this order directly, while verifySoundAndComplete compares sorted copies, where
// only the set of names and their counts matter.
const QStringList settingNames = {
    "autostart",   "notifycov",      "notifyfinish", "notifyhistory", "position",  "hispos",   "starthide", "topmost",
    "sticksky",    "rectype",        "recside",      "sfolder",       "amode",     "abitrate", "asample",   "chatreply",
    "onlinereply", "notonlinereply", "replytxt",     "contactrules",  "recnotice", "noticetxt", "soundcalls", "callapps"};

// Dies where a write would put the new file in place, as a crash or power cut would.
class CrashBeforeRename : public FileRegistryBackend {
public:
    using FileRegistryBackend::FileRegistryBackend;
    // A distinct status lets the parent tell the simulated crash from the child's own _exit(0),
    // which is reached only if replaceFile was never called.
    static constexpr int exitCode = 42;

protected:
    // _exit ends the process at once, without destructors or atexit handlers, so the save file is
    // neither committed nor cancelled, as after a real crash.
    bool replaceFile(QSaveFile&) override { _exit(exitCode); }
};

// The names of the stored values, in the order the file holds them.
QStringList storedNames(const QByteArray& contents)
{
    // Collects the text between the opening quote and the next quote on each line that starts with
    // a quote. For example, `"recside"=dword:00000002` gives recside. Section headers are skipped,
    // and the helper does not track which section a value belongs to.
    QStringList names;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.startsWith('"'))
            names << QString::fromUtf8(line.mid(1, line.indexOf('"', 1) - 1));
    }
    return names;
}

// exec arrives already quoted and escaped, exactly as the autostart rows give it; the entry must
// match these bytes with nothing added.
QByteArray expectedEntry(const QByteArray& exec)
{
    return "[Desktop Entry]\nType=Application\nName=Tallowin Skype Recorder\nExec=" + exec + "\n";
}

} // namespace

// QTest runs the private slots in declaration order and wraps each one in init and cleanup; every
// `_data` slot feeds the slot of the same name without the suffix.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // Owns the test's folder for one test function; the path helpers resolve relative paths
    // through it, so every file the tests touch lives inside that folder.
    std::unique_ptr<TestEnvironment> m_env;

    // The tests rely on the profile storing its file at this place under the environment; the
    // checks after Load read it from here.
    QString settingsFile() const { return m_env->path(QStringLiteral(".config/Marrowick/settings.reg")); }

    QString entryPath() const { return m_env->path(QStringLiteral(".config/autostart/Marrowick.desktop")); }
    QByteArray readSettingsFile() const { return readFile(settingsFile()); }
    // A failed QVERIFY returns from this helper only, so the calling test goes on and also records
    // its own failures.
    void writeSettingsFile(const QByteArray& contents) const { QVERIFY(writeFile(settingsFile(), contents)); }

    // The file as a program start would find it: sound, and holding every setting once.
    void verifySoundAndComplete() const
    {
        // Checks the file first parses without being marked damaged, then that each setting name
        // appears exactly once. A duplicate or an unknown name would make the sorted lists differ
        // in length or content.
        const QByteArray contents = readSettingsFile();
        QVERIFY(!RegistryFile::parse(contents).isDamaged());
        QStringList names = storedNames(contents);
        names.sort();
        QStringList expected = settingNames;
        expected.sort();
        QCOMPARE(names, expected);
    }

    // The reference stays valid only until the next DestroyInstance, so a reference taken before a
    // restart must not be used afterwards. Load also writes missing values back, as the tests
    // below show.
    static CGeneralProfile& restart()
    {
        CGeneralProfile::DestroyInstance();
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.Load();
        return profile;
    }

    // Each call builds a separate access object on a new backend for the same file.
    // everyTypeRoundTrips uses two of them, so the reader sees only what reached the file.
    std::unique_ptr<CRegisterAccess> freshAccess() const
    {
        return std::make_unique<CRegisterAccess>(std::make_unique<FileRegistryBackend>(settingsFile()));
    }

private slots:
    // Destroying the instance here keeps a profile loaded by an earlier test from carrying over
    // into this one.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        CGeneralProfile::DestroyInstance();
    }

    // The profile is destroyed first, while the environment it was loaded in still exists.
    void cleanup()
    {
        CGeneralProfile::DestroyInstance();
        m_env.reset();
    }

    // ---- first start and the stored values ----

    void firstStartStoresEveryDefault_data()
    {
        // Each row is one exact line a first start must write. Flags are one `hex:` byte, numbers
        // are `dword:` with eight hex digits, and texts are quoted.
        QTest::addColumn<QString>("line");
        QTest::newRow("autostart") << R"("autostart"=hex:00)";
        QTest::newRow("notifycov") << R"("notifycov"=hex:01)";
        QTest::newRow("notifyfinish") << R"("notifyfinish"=hex:01)";
        QTest::newRow("notifyhistory") << R"("notifyhistory"=hex:01)";
        QTest::newRow("position") << R"("position"="")";
        QTest::newRow("hispos") << R"("hispos"="")";
        QTest::newRow("starthide") << R"("starthide"=hex:00)";
        QTest::newRow("topmost") << R"("topmost"=hex:00)";
        QTest::newRow("sticksky") << R"("sticksky"=hex:00)";
        QTest::newRow("rectype") << R"("rectype"=hex:01)";
        QTest::newRow("recside") << R"("recside"=dword:00000000)";
        // HOME is a placeholder that the test replaces with the environment's home path, since the
        // default recording folder depends on it.
        QTest::newRow("sfolder") << R"("sfolder"="HOME/Documents/Tallowin Skype Recorder")";
        QTest::newRow("amode") << R"("amode"=dword:00000001)";
        QTest::newRow("abitrate") << R"("abitrate"=dword:00000001)";
        QTest::newRow("asample") << R"("asample"=dword:00000001)";
        QTest::newRow("chatreply") << R"("chatreply"=hex:01)";
        QTest::newRow("onlinereply") << R"("onlinereply"=hex:00)";
        QTest::newRow("notonlinereply") << R"("notonlinereply"=hex:01)";
        QTest::newRow("replytxt") << R"("replytxt"="/me is not available for chat.")";
        QTest::newRow("contactrules") << R"("contactrules"="")";
        QTest::newRow("recnotice") << R"("recnotice"=hex:00)";
        QTest::newRow("noticetxt") << R"("noticetxt"="This call is being recorded.")";
        QTest::newRow("soundcalls") << R"("soundcalls"=hex:01)";
        // A list is stored as one quoted text with its entries separated by escaped newlines.
        QTest::newRow("callapps") << "\"callapps\"=\"Skype\\nskypeforlinux\\nteams\\nteams-for-linux\\nzoom\\n"
                                     "ZOOM VoiceEngine\\nDiscord\\nsignal-desktop\\nslack\\nElement\\ntelegram-desktop\"";
    }

    void firstStartStoresEveryDefault()
    {
        QFETCH(QString, line);
        // The file must not exist yet, so the lines checked below can only come from defaults
        // written by this Load.
        QVERIFY(!QFile::exists(settingsFile()));
        CGeneralProfile::Instance().Load();
        // For example, with a home of /tmp/x the sfolder row expects
        // `"sfolder"="/tmp/x/Documents/…"`.
        line.replace(QStringLiteral("HOME"), m_env->home());
        // Matches whole lines, so a value that is only a prefix of the expected one fails;
        // QVERIFY2 prints the line that is missing.
        QVERIFY2(QString::fromUtf8(readSettingsFile()).split(u'\n').contains(line), qPrintable(line));
    }

    void firstStartStoresEverySettingInOrder()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.Load();
        verifySoundAndComplete();
        // A first start must write the names in exactly this order, not just the same set.
        QCOMPARE(storedNames(readSettingsFile()), settingNames);
        // This counts section headers that follow a newline. Exactly one means every value landed
        // in a single section.
        QCOMPARE(readSettingsFile().count("\n["), 1);
        QCOMPARE(profile.sfolder, AppPaths::DefaultRecordingFolder());
        QCOMPARE(profile.replytxt, QStringLiteral("/me is not available for chat."));
        // Writing the defaults during Load does not mark the profile modified.
        QVERIFY(!profile.isModified());
    }

    void storedValuesAreTakenAndMissingOnesAdded()
    {
        // Four values are stored here, in an order different from the default one; the other
        // twenty must be filled in with defaults and written back.
        writeSettingsFile(configSection + "\"recside\"=dword:00000002\n\"abitrate\"=dword:00000002\n"
                                          "\"autostart\"=hex:01\n\"replytxt\"=\"Busy\"\n");
        CGeneralProfile& profile = restart();
        QCOMPARE(profile.recside, 2);
        QCOMPARE(profile.abitrate, 2);
        // Index 2 maps through the bitrate table (32, 64, 96, …) to 96.
        QCOMPARE(CGeneralProfile::bitrateFromIndex(profile.abitrate), 96);
        QCOMPARE(profile.autostart, true);
        QCOMPARE(profile.replytxt, QStringLiteral("Busy"));
        // asample was not stored, so it keeps its default index 1.
        QCOMPARE(profile.asample, 1);
        const QStringList lines = QString::fromUtf8(readSettingsFile()).split(u'\n');
        QVERIFY(lines.contains(R"("recside"=dword:00000002)"));
        QVERIFY(lines.contains(R"("autostart"=hex:01)"));
        // All 24 names are now present, so Load added each missing value to the file.
        QCOMPARE(storedNames(readSettingsFile()).size(), settingNames.size());
    }

    void keyAndValueNamesIgnoreCase()
    {
        // Both the section header and the value name differ in case from what the profile uses.
        writeSettingsFile("[SOFTWARE\\marrowick\\Config]\n\"RecSide\"=dword:00000002\n");
        CGeneralProfile& profile = restart();
        QCOMPARE(profile.recside, 2);
        const QByteArray contents = readSettingsFile();
        QCOMPARE(contents.count("\n["), 1);
        // The stored name keeps its original case. With 24 names in total and one header, no
        // second, lower-case entry was added.
        QCOMPARE(contents.count("\"RecSide\"=dword:00000002"), 1);
        QCOMPARE(storedNames(contents).size(), settingNames.size());
    }

    // ---- round trips ----

    void everySettingSurvivesARestart()
    {
        // Each value assigned below differs from its first-start default in the data table above,
        // so a value lost on save or load would show up as that default.
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.Load();
        profile.autostart = true;
        profile.notifycov = false;
        profile.notifyfinish = false;
        profile.notifyhistory = false;
        profile.position = QStringLiteral("1,2,3,4");
        profile.hispos = QStringLiteral("100,200,600,300");
        profile.starthide = true;
        profile.topmost = true;
        profile.sticksky = true;
        profile.rectype = false;
        profile.recside = 2;
        // Non-ASCII text, an apostrophe and double quotes test escaping in a path-like value.
        profile.sfolder = QStringLiteral("/srv/calls/Zoë's \"calls\"");
        profile.amode = 2;
        profile.abitrate = 5;
        profile.asample = 3;
        profile.chatreply = false;
        profile.onlinereply = true;
        profile.notonlinereply = false;
        profile.replytxt = QStringLiteral("Back at five.");
        profile.contactrules = QStringLiteral("alice=always\nbob=never");
        profile.recnotice = true;
        profile.noticetxt = QStringLiteral("Recorded, as agreed.");
        // Plain field assignment does not set the flag, and Save writes nothing without it.
        profile.setModified();
        profile.Save();

        // From here on only `again` may be used; the `profile` reference went with the destroyed
        // instance.
        const CGeneralProfile& again = restart();
        QCOMPARE(again.autostart, true);
        QCOMPARE(again.notifycov, false);
        QCOMPARE(again.notifyfinish, false);
        QCOMPARE(again.notifyhistory, false);
        QCOMPARE(again.position, QStringLiteral("1,2,3,4"));
        QCOMPARE(again.hispos, QStringLiteral("100,200,600,300"));
        QCOMPARE(again.starthide, true);
        QCOMPARE(again.topmost, true);
        QCOMPARE(again.sticksky, true);
        QCOMPARE(again.rectype, false);
        QCOMPARE(again.recside, 2);
        QCOMPARE(again.sfolder, QStringLiteral("/srv/calls/Zoë's \"calls\""));
        QCOMPARE(again.amode, 2);
        QCOMPARE(again.abitrate, 5);
        QCOMPARE(again.asample, 3);
        QCOMPARE(again.chatreply, false);
        QCOMPARE(again.onlinereply, true);
        QCOMPARE(again.notonlinereply, false);
        QCOMPARE(again.replytxt, QStringLiteral("Back at five."));
        QCOMPARE(again.contactrules, QStringLiteral("alice=always\nbob=never"));
        QCOMPARE(again.recnotice, true);
        QCOMPARE(again.noticetxt, QStringLiteral("Recorded, as agreed."));
        verifySoundAndComplete();
    }

    void everyTypeRoundTrips_data()
    {
        // The variant's type picks the typed call in the test: Bool uses flags, Int uses numbers,
        // and everything else, including the empty QString, uses text.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("flag set") << QVariant(true);
        QTest::newRow("flag clear") << QVariant(false);
        QTest::newRow("number 0") << QVariant(qint32(0));
        QTest::newRow("number 2") << QVariant(qint32(2));
        QTest::newRow("number -1") << QVariant(qint32(-1));
        // The two extremes check that the sign and the full 32-bit range survive the
        // eight-hex-digit dword form.
        QTest::newRow("largest number") << QVariant(std::numeric_limits<qint32>::max());
        QTest::newRow("smallest number") << QVariant(std::numeric_limits<qint32>::min());
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("text") << QVariant(QStringLiteral("Busy"));
        QTest::newRow("escapes") << QVariant(QStringLiteral("a \"quoted\" \\path\\ ; [x] = dword:1"));
        // Newlines, CR, tab and other control characters must come back exactly and must not break
        // the line-based file.
        QTest::newRow("control characters") << QVariant(QStringLiteral("line 1\nline 2\r\n\ttab \x01 \x7f end"));
        // A leading NUL must survive, so no step may treat the text as NUL-terminated.
        QTest::newRow("null character") << QVariant(QString(QChar(0)) + QStringLiteral("after"));
        QTest::newRow("non-ASCII") << QVariant(QStringLiteral("Zoë ☎ 通話 🎙"));
    }

    void everyTypeRoundTrips()
    {
        QFETCH(QVariant, value);
        const QString name = QStringLiteral("value");
        const auto writer = freshAccess();
        const auto reader = freshAccess();
        // Each read passes a default that differs from every row's value (the opposite flag,
        // 12345, or "default"), so returning the default cannot pass by accident.
        switch (value.typeId()) {
        case QMetaType::Bool:
            QVERIFY(writer->writeFlag(configKey, name, value.toBool()));
            QCOMPARE(reader->readFlag(configKey, name, !value.toBool()), value.toBool());
            break;
        case QMetaType::Int:
            QVERIFY(writer->writeNumber(configKey, name, value.toInt()));
            QCOMPARE(reader->readNumber(configKey, name, 12345), value.toInt());
            break;
        default:
            QVERIFY(writer->writeText(configKey, name, value.toString()));
            QCOMPARE(reader->readText(configKey, name, QStringLiteral("default")), value.toString());
        }
        // After any write, the file must still parse without being marked damaged.
        QVERIFY(!RegistryFile::parse(readSettingsFile()).isDamaged());
    }

    // ---- long texts ----

    void textsReadBackWhole_data()
    {
        QTest::addColumn<QString>("text");
        // These lengths sit on either side of 260 and well past it, so no fixed-size limit may cut
        // a text.
        QTest::newRow("259 characters") << QString(259, u'a');
        QTest::newRow("260 characters") << QString(260, u'b');
        QTest::newRow("512 characters") << QString(512, u'c');
        // Each piece is 22 characters (quote, backslash, newline and a non-ASCII letter), so 24
        // pieces make 528 characters. After truncating to 512, the text ends partway through a
        // piece, and its stored form is longer than 512.
        QString mixed;
        while (mixed.size() < 512)
            mixed += QStringLiteral("Zoë says \"back soon\"\\\n");
        mixed.truncate(512);
        QTest::newRow("512 characters with escapes") << mixed;
        QTest::newRow("4000 characters") << QString(4000, u'd');
    }

    void textsReadBackWhole()
    {
        QFETCH(QString, text);
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.replytxt = text;
        profile.setModified();
        profile.Save();
        // restart() destroys `profile`, which is not used again.
        QCOMPARE(restart().replytxt, text);
    }

    void shorterTextReplacesLongerOne()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        // The flag is set once and still holds for the second Save, because Save leaves it set
        // (see everySaveAfterAChangeWritesAllValues).
        profile.setModified();
        profile.replytxt = QStringLiteral("I am in a meeting until five o'clock, please write again later.");
        profile.Save();
        profile.replytxt = QStringLiteral("Busy");
        profile.Save();
        // Only "Busy" may come back, so the file is replaced whole and no tail of the longer text
        // remains.
        QCOMPARE(restart().replytxt, QStringLiteral("Busy"));
    }

    // ---- index tables ----

    void encoderValuesFromIndexes_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        // Indexes 0 to 5 give 32 to 256. Any index outside the table, such as 6 or -1, gives 0.
        const int bitrates[] = {32, 64, 96, 128, 192, 256};
        for (int i = 0; i < 6; ++i)
            QTest::addRow("abitrate %d", i) << "abitrate" << i << bitrates[i];
        QTest::newRow("abitrate 6") << "abitrate" << 6 << 0;
        QTest::newRow("abitrate -1") << "abitrate" << -1 << 0;
        // Indexes 0 to 3 give the sample rates in order; 4 and -1 fall outside and give 0.
        const int rates[] = {16000, 32000, 44100, 48000};
        for (int i = 0; i < 4; ++i)
            QTest::addRow("asample %d", i) << "asample" << i << rates[i];
        QTest::newRow("asample 4") << "asample" << 4 << 0;
        QTest::newRow("asample -1") << "asample" << -1 << 0;
        // Channel modes 0, 1 and 2 pass through unchanged; any other index gives 0, mono.
        QTest::newRow("amode 0 mono") << "amode" << 0 << 0;
        QTest::newRow("amode 1 stereo") << "amode" << 1 << 1;
        QTest::newRow("amode 2 joint stereo") << "amode" << 2 << 2;
        QTest::newRow("amode 3 mono") << "amode" << 3 << 0;
        QTest::newRow("amode -1 mono") << "amode" << -1 << 0;
    }

    void encoderValuesFromIndexes()
    {
        QFETCH(QString, setting);
        QFETCH(int, index);
        QFETCH(int, expected);
        // Rows name one of three settings; anything other than abitrate or asample goes to the
        // channel-mode table.
        if (setting == QLatin1String("abitrate"))
            QCOMPARE(CGeneralProfile::bitrateFromIndex(index), expected);
        else if (setting == QLatin1String("asample"))
            QCOMPARE(CGeneralProfile::sampleRateFromIndex(index), expected);
        else
            QCOMPARE(CGeneralProfile::channelModeFromIndex(index), expected);
    }

    // ---- saving ----

    void saveWithoutTheModifiedFlagWritesNothing()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        // A new instance that was never marked modified writes nothing, not even the default file.
        profile.Save();
        QVERIFY(!QFile::exists(settingsFile()));

        // Load writes the default file, but does not set the modified flag.
        profile.Load();
        const QByteArray before = readSettingsFile();
        profile.recside = 2;
        // The field changed, but the flag is still clear, so the file must keep the same bytes.
        profile.Save();
        QCOMPARE(readSettingsFile(), before);
    }

    void everySaveAfterAChangeWritesAllValues()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.setModified();
        profile.Save();
        // Save leaves the flag set, so each later Save writes again.
        QVERIFY(profile.isModified());
        verifySoundAndComplete();

        // Whatever happened to the file meanwhile, the next save writes everything again.
        writeSettingsFile(configSection + "\"recside\"=dword:00000002\n");
        // Save writes the in-memory values over whatever the file holds now, without merging. The
        // hand-written recside 2 is replaced by the profile's 0, and restart reads 0.
        profile.Save();
        verifySoundAndComplete();
        QCOMPARE(restart().recside, 0);
    }

    // ---- bad stored values ----

    void wrongTypeGivesTheDefault_data()
    {
        // Each row gives a line holding a value of the wrong type, and the default line Load must
        // write in its place.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::newRow("number stored as text")
            << QByteArray(R"("recside"="2")") << QByteArray(R"("recside"=dword:00000000)");
        QTest::newRow("flag stored as number")
            << QByteArray(R"("autostart"=dword:00000001)") << QByteArray(R"("autostart"=hex:00)");
        // A flag must be exactly one byte; two bytes or none give the default (rectype's default
        // is 01).
        QTest::newRow("flag of two bytes") << QByteArray(R"("topmost"=hex:01,01)") << QByteArray(R"("topmost"=hex:00)");
        QTest::newRow("flag of no bytes") << QByteArray(R"("rectype"=hex:)") << QByteArray(R"("rectype"=hex:01)");
        QTest::newRow("text stored as binary") << QByteArray(R"("replytxt"=hex:42,75,73,79)")
                                               << QByteArray(R"("replytxt"="/me is not available for chat.")");
        QTest::newRow("text stored as number")
            << QByteArray(R"("hispos"=dword:00000064)") << QByteArray(R"("hispos"="")");
    }

    void wrongTypeGivesTheDefault()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, rewritten);
        writeSettingsFile(configSection + stored + '\n');
        const CGeneralProfile& profile = restart();
        const QList<QByteArray> lines = readSettingsFile().split('\n');
        // The wrong-typed line is gone, and the default line replaces it.
        QVERIFY(!lines.contains(stored));
        QVERIFY(lines.contains(rewritten));
        // Built directly and never loaded, this profile only supplies the constructor's default
        // fields to compare against.
        CGeneralProfile defaults(std::make_unique<FileRegistryBackend>(QString()));
        QCOMPARE(profile.recside, defaults.recside);
        QCOMPARE(profile.autostart, defaults.autostart);
        QCOMPARE(profile.topmost, defaults.topmost);
        QCOMPARE(profile.rectype, defaults.rectype);
        QCOMPARE(profile.replytxt, defaults.replytxt);
        QCOMPARE(profile.hispos, defaults.hispos);
    }

    void damagedFileKeepsWhatCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("recside");
        QTest::addColumn<int>("abitrate");
        QTest::addColumn<bool>("damaged");

        // 7919 is odd, so each block of 256 bytes holds every byte value once, and the garbage is
        // the same in every run.
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 7919) % 256);
        // The columns are recside and abitrate after loading, and whether a `.damaged` copy is
        // expected. An empty file only gives defaults and is not counted as damaged.
        QTest::newRow("random bytes") << garbage << 0 << 1 << true;
        QTest::newRow("empty file") << QByteArray() << 0 << 1 << false;
        // The complete recside line is kept; the cut abitrate line is dropped, so abitrate keeps
        // its default 1.
        QTest::newRow("cut inside a number")
            << configSection + "\"recside\"=dword:00000002\n\"abitrate\"=dword:0000" << 2 << 1 << true;
        QTest::newRow("cut inside a text")
            << configSection + "\"recside\"=dword:00000002\n\"replytxt\"=\"Back at fi" << 2 << 1 << true;
        // A bad line does not stop reading: the good values on both sides of it (2 and 3) are
        // kept.
        QTest::newRow("one bad line among good ones")
            << configSection + "\"recside\"=dword:00000002\nthis is not a setting\n\"abitrate\"=dword:00000003\n"
            << 2 << 3 << true;
        // The unknown `\q` escape drops only the replytxt line; the abitrate 4 line after it is
        // still read.
        QTest::newRow("unknown escape") << configSection + "\"replytxt\"=\"a\\qb\"\n\"abitrate\"=dword:00000004\n"
                                        << 0 << 4 << true;
        // A value before any section header is dropped, so recside stays 0, while abitrate 0
        // inside the section is read.
        QTest::newRow("value outside any key")
            << "\"recside\"=dword:00000002\n" + configSection + "\"abitrate\"=dword:00000000\n"
            << 0 << 0 << true;
        // A dword needs exactly eight hex digits; nine make the line bad, and recside stays 0.
        QTest::newRow("number of nine digits") << configSection + "\"recside\"=dword:100000002\n" << 0 << 1 << true;
        QTest::newRow("NUL bytes") << configSection + "\"recside\"=dword:00000002\n" + QByteArray(4, '\0') + '\n'
                                   << 2 << 1 << true;
        // Going by the expected values, the recside line before the oversized value is kept, while
        // the abitrate line after it is not.
        QTest::newRow("larger than a settings file")
            << configSection + "\"recside\"=dword:00000002\n\"position\"=\"" +
                   QByteArray(FileRegistryBackend::maxFileSize, 'x') + "\"\n\"abitrate\"=dword:00000005\n"
            << 2 << 1 << true;
    }

    void damagedFileKeepsWhatCanBeRead()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, recside);
        QFETCH(int, abitrate);
        QFETCH(bool, damaged);
        writeSettingsFile(contents);

        CGeneralProfile& profile = restart();
        QCOMPARE(profile.recside, recside);
        QCOMPARE(profile.abitrate, abitrate);
        QCOMPARE(profile.asample, 1);
        // Even a damaged file is replaced at load by a sound one that holds all settings.
        verifySoundAndComplete();
        QCOMPARE(QFile::exists(settingsFile() + ".damaged"), damaged);
        if (damaged) {
            QFile copy(settingsFile() + ".damaged");
            QVERIFY(copy.open(QIODevice::ReadOnly));
            // The `.damaged` copy keeps the original bytes exactly.
            QCOMPARE(copy.readAll(), contents);
        }

        // A later save keeps the value that was recovered from the damaged file.
        profile.setModified();
        profile.Save();
        verifySoundAndComplete();
        QCOMPARE(restart().recside, recside);
    }

    void unreadableFileGivesDefaults_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no read permission") << false;
        QTest::newRow("a folder in its place") << true;
    }

    void unreadableFileGivesDefaults()
    {
        QFETCH(bool, folder);
        if (folder) {
            // A folder now stands where the settings file should be.
            QVERIFY(QDir().mkpath(settingsFile()));
        } else {
            // Permission bits do not stop root from reading, so this case cannot make the file
            // unreadable and is skipped.
            if (geteuid() == 0)
                QSKIP("the superuser reads every file");
            writeSettingsFile(configSection + "\"recside\"=dword:00000002\n");
            // The file is made write-only, so its stored recside 2 must not be read.
            QVERIFY(QFile::setPermissions(settingsFile(), QFileDevice::WriteOwner));
        }

        CGeneralProfile& profile = restart();
        QCOMPARE(profile.recside, 0);
        QCOMPARE(profile.replytxt, QStringLiteral("/me is not available for chat."));
        profile.setModified();
        profile.Save();
        // A folder cannot be replaced by the saved file, so only the permissions case checks the
        // result. There the saved file can be read again and is complete.
        if (!folder) {
            verifySoundAndComplete();
            QCOMPARE(restart().recside, 0);
        }
    }

    void crashBeforeRenameLeavesTheOldFileWhole()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.recside = 2;
        // A long text makes the file large enough that a partly written replacement would differ
        // from it.
        profile.replytxt = QString(512, u'r');
        profile.setModified();
        profile.Save();
        const QByteArray before = readSettingsFile();

        // fork confines the crash to the child; the parent keeps running the test and checks the
        // file the crash left.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child uses its own access object on the same file; the copied singleton is not
            // touched.
            CRegisterAccess access(std::make_unique<CrashBeforeRename>(settingsFile()));
            access.writeNumber(configKey, QStringLiteral("recside"), 1);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // The child ended with 42, so writeNumber reached replaceFile and did not return.
        QCOMPARE(WEXITSTATUS(status), CrashBeforeRename::exitCode);

        // The new file was never put in place, so the old bytes remain.
        QCOMPARE(readSettingsFile(), before);
        CGeneralProfile& again = restart();
        QCOMPARE(again.recside, 2);
        QCOMPARE(again.replytxt, QString(512, u'r'));
        // No `.damaged` copy appears, since the old file still parses.
        QVERIFY(!QFile::exists(settingsFile() + ".damaged"));

        // What the crash left behind does not disturb the next write.
        QVERIFY(freshAccess()->writeNumber(configKey, QStringLiteral("recside"), 1));
        QCOMPARE(restart().recside, 1);
        verifySoundAndComplete();
    }

    void aSaveTheDiskCannotTakeLeavesTheOldFileWhole()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.setModified();
        profile.Save();
        const QByteArray before = readSettingsFile();
        {
            // This limits how large a file the process may write, at 20 bytes over the current
            // file; the save with a 512-character text exceeds it. The limit is lifted when
            // diskFull leaves the block.
            FileSizeLimit diskFull(static_cast<rlim_t>(before.size() + 20));
            profile.replytxt = QString(512, u'r');
            // The flag has been set since the first save, so this Save really attempts to write.
            profile.Save();
            QCOMPARE(readSettingsFile(), before);
            // Only settings.reg is present, counting hidden files, so the failed write left no
            // temporary or partial file.
            QCOMPARE(QDir(QFileInfo(settingsFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{"settings.reg"});
        }
        verifySoundAndComplete();
        // The oversized text never reached the file, so the default text comes back.
        QCOMPARE(restart().replytxt, QStringLiteral("/me is not available for chat."));
    }

    // ---- the file's lines ----

    void fileLinesAreUnderstood_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A non-empty canonical value is the line as format() writes it back: spaces trimmed, hex
        // in lower case, and the CR of a CRLF dropped.
        QTest::addColumn<QByteArray>("canonical"); // empty: the line is not understood
        QTest::newRow("text") << QByteArray(R"("a"="x")") << QByteArray(R"("a"="x")");
        QTest::newRow("spaces around =") << QByteArray(R"(  "a" = dword:0000002A  )")
                                         << QByteArray(R"("a"=dword:0000002a)");
        QTest::newRow("escapes") << QByteArray("\"a\"=\"\\\\ \\\" \\n \\r \\t \\u0001 \\u00e9\"")
                                 << QByteArray("\"a\"=\"\\\\ \\\" \\n \\r \\t \\u0001 \xc3\xa9\"");
        QTest::newRow("escaped name") << QByteArray("\"a\\\"b\"=hex:01") << QByteArray("\"a\\\"b\"=hex:01");
        QTest::newRow("no bytes") << QByteArray(R"("a"=hex:)") << QByteArray(R"("a"=hex:)");
        QTest::newRow("bytes") << QByteArray(R"("a"=hex:01, FF,00)") << QByteArray(R"("a"=hex:01,ff,00)");
        QTest::newRow("CRLF line end") << QByteArray("\"a\"=dword:00000001\r") << QByteArray(R"("a"=dword:00000001)");
        // The rows below are all rejected: a dword that is not exactly eight hex digits, a byte
        // that is not two digits, an empty byte between commas, bad text endings or escapes, an
        // unknown type, and a line without `=` or a quoted name.
        QTest::newRow("short number") << QByteArray(R"("a"=dword:2a)") << QByteArray();
        QTest::newRow("number not hex") << QByteArray(R"("a"=dword:0000002g)") << QByteArray();
        QTest::newRow("byte of one digit") << QByteArray(R"("a"=hex:1)") << QByteArray();
        QTest::newRow("empty byte") << QByteArray(R"("a"=hex:01,,02)") << QByteArray();
        QTest::newRow("unterminated text") << QByteArray("\"a\"=\"x") << QByteArray();
        QTest::newRow("text then more") << QByteArray(R"("a"="x"y)") << QByteArray();
        QTest::newRow("short \\u") << QByteArray("\"a\"=\"\\u00\"") << QByteArray();
        QTest::newRow("backslash at the end") << QByteArray("\"a\"=\"x\\\"") << QByteArray();
        QTest::newRow("unknown type") << QByteArray(R"("a"=qword:0000000000000001)") << QByteArray();
        QTest::newRow("no =") << QByteArray(R"("a" "x")") << QByteArray();
        QTest::newRow("unquoted name") << QByteArray(R"(a="x")") << QByteArray();
    }

    void fileLinesAreUnderstood()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, canonical);
        // Each line is wrapped in a `[k]` section, so only the line itself decides the result.
        const RegistryFile file = RegistryFile::parse("[k]\n" + line + "\n");
        QCOMPARE(file.isDamaged(), canonical.isEmpty());
        // The value is looked up under both names, because the escaped-name row stores `a"b`. A
        // value must exist exactly when the line was understood.
        QCOMPARE(file.value(QStringLiteral("k"), QStringLiteral("a\"b")) ||
                     file.value(QStringLiteral("k"), QStringLiteral("a")),
                 !canonical.isEmpty());
        if (!canonical.isEmpty())
            QVERIFY(file.format().split('\n').contains(canonical));
    }

    void escapesDecode()
    {
        const RegistryFile file = RegistryFile::parse("[k]\n\"a\"=\"x\\\\y\\\"z\\n\\t\\u0041\\u00e9\"");
        const RegistryFile::Value* value = file.value(QStringLiteral("k"), QStringLiteral("a"));
        QVERIFY(value);
        QCOMPARE(value->text, QStringLiteral("x\\y\"z\n\tAé"));
    }

    // ---- start with the session ----

    // The Exec value must start exactly the program, whatever its path holds.
    void autostartCreatesTheMissingEntry_data()
    {
        // The path is quoted and `%` is doubled. Quote, backtick, dollar and backslash get a
        // backslash inside the quotes, and then every backslash is doubled as the file's string
        // escaping. For example, `"` becomes `\"` and then `\\"`, and `\` becomes `\\\\`.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain path") << "/usr/bin/tallowin-skype-recorder"
                                    << QByteArray(R"("/usr/bin/tallowin-skype-recorder")");
        QTest::newRow("spaces") << "/opt/Tallowin Skype Recorder/tallowin-skype-recorder"
                                << QByteArray(R"("/opt/Tallowin Skype Recorder/tallowin-skype-recorder")");
        QTest::newRow("field code sign") << "/opt/100%/recorder" << QByteArray(R"("/opt/100%%/recorder")");
        QTest::newRow("shell characters")
            << "/opt/a\"b`c$d\\e/recorder" << QByteArray("\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/recorder\"");
        QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/bin/recorder")
                                   << QStringLiteral("\"/home/zoë/bin/recorder\"").toUtf8();
    }

    void autostartCreatesTheMissingEntry()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        AutostartEntry entry(program);
        // The entry does not exist beforehand, so apply(true) creates it instead of leaving an old
        // one.
        QVERIFY(!entry.exists());
        entry.apply(true);
        QVERIFY(entry.exists());
        QCOMPARE(readFile(entryPath()), expectedEntry(exec));
    }

    void autostartStartsTheRunningProgram()
    {
        // Without an argument, the entry starts the running program, here the test binary itself.
        AutostartEntry().apply(true);
        const QString program = QCoreApplication::applicationFilePath();
        QVERIFY(!program.isEmpty());
        QCOMPARE(readFile(entryPath()), expectedEntry('"' + program.toUtf8() + '"'));
    }

    // The start-with-the-session entry starts the installed program when the running one is part
    // of an installation (a prefix whose bin folder holds the program and whose share folder its
    // desktop entry), the running binary itself otherwise. Paths are under the test's folder.
    void programToStart_data()
    {
        // The file name and desktop id come from InstalledProgram, so the rows follow whatever it
        // uses.
        const QString program = InstalledProgram::fileName();
        const QString entry = QStringLiteral("share/applications/") + InstalledProgram::desktopId() + ".desktop";
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build folder") << QStringList{"build/app/" + program} << "build/app/" + program
                                      << "build/app/" + program;
        QTest::newRow("installed in /usr")
            << QStringList{"usr/bin/" + program, "usr/" + entry} << "usr/bin/" + program << "usr/bin/" + program;
        // A copy that runs from an installation's bin folder, next to the installed program and
        // its share entry, starts the installed program instead.
        QTest::newRow("other copy in an installation")
            << QStringList{"opt/tsr/bin/" + program, "opt/tsr/bin/recorder-copy", "opt/tsr/" + entry}
            << "opt/tsr/bin/recorder-copy"
            << "opt/tsr/bin/" + program;
        // Without the desktop entry in share, the bin folder does not count as an installation,
        // and the running copy is started.
        QTest::newRow("bin folder without the desktop entry")
            << QStringList{"usr/bin/" + program, "usr/bin/recorder-copy"} << "usr/bin/recorder-copy"
            << "usr/bin/recorder-copy";
        QTest::newRow("installed program gone")
            << QStringList{"usr/bin/recorder-copy", "usr/" + entry} << "usr/bin/recorder-copy"
            << "usr/bin/recorder-copy";
        QTest::newRow("not in a bin folder") << QStringList{"usr/libexec/" + program, "usr/" + entry}
                                             << "usr/libexec/" + program << "usr/libexec/" + program;
    }

    void programToStart()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, running);
        QFETCH(QString, expected);
        // Each listed file is created as a small executable script, so it exists as a runnable
        // file.
        for (const QString& file : std::as_const(files)) {
            QVERIFY(writeFile(m_env->path(file), "#!/bin/sh\n"));
            QFile::setPermissions(m_env->path(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Both the running path and the expected path go through m_env->path, so the result is
        // compared as an absolute path.
        QCOMPARE(InstalledProgram::programToStart(m_env->path(running)), m_env->path(expected));
    }

    void autostartLeavesAnExistingEntry()
    {
        // An existing entry with a different Exec and `Hidden=true` must be kept byte for byte;
        // apply(true) never rewrites it.
        const QByteArray own =
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/old/place/recorder\nHidden=true\n";
        QVERIFY(writeFile(entryPath(), own));
        AutostartEntry(QStringLiteral("/new/place/recorder")).apply(true);
        QCOMPARE(readFile(entryPath()), own);
    }

    void autostartClearedRemovesTheEntry()
    {
        AutostartEntry entry(QStringLiteral("/usr/bin/tallowin-skype-recorder"));
        entry.apply(true);
        QVERIFY(QFile::exists(entryPath()));
        // Clearing the setting deletes the file; clearing again with no file left must do nothing
        // harmful.
        entry.apply(false);
        QVERIFY(!QFile::exists(entryPath()));
        entry.apply(false);
        QVERIFY(!entry.exists());
    }

    void autostartFollowsTheConfigurationFolder()
    {
        const QString elsewhere = m_env->path(QStringLiteral("elsewhere"));
        // XDG_CONFIG_HOME moves the autostart folder; the entry must follow it, and nothing may
        // appear at the default place.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(elsewhere));
        AutostartEntry entry(QStringLiteral("/usr/bin/tallowin-skype-recorder"));
        QCOMPARE(entry.location(), elsewhere + QStringLiteral("/autostart/Marrowick.desktop"));
        entry.apply(true);
        QVERIFY(QFile::exists(elsewhere + QStringLiteral("/autostart/Marrowick.desktop")));
        QVERIFY(!QFile::exists(entryPath()));
    }

    // A cut-off entry would be left as it is by every later start.
    void autostartOnAFullDiskLeavesNoEntry()
    {
        AutostartEntry entry(QStringLiteral("/usr/bin/tallowin-skype-recorder"));
        {
            // Twenty bytes cannot hold the entry. A cut-off file must not remain, because later
            // starts would keep it as an existing entry.
            FileSizeLimit diskFull(20);
            entry.apply(true);
        }
        QVERIFY(!entry.exists());
        // Without the limit, the full entry is written.
        entry.apply(true);
        QCOMPARE(readFile(entryPath()), expectedEntry(R"("/usr/bin/tallowin-skype-recorder")"));
    }

    void autostartFailuresAreSilent()
    {
        // A file where the autostart folder should be: the entry cannot be made.
        QDir().mkpath(m_env->path(QStringLiteral(".config")));
        // A plain file takes the autostart folder's name, so no entry can be created below it.
        QFile blocker(m_env->path(QStringLiteral(".config/autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartEntry entry(QStringLiteral("/usr/bin/tallowin-skype-recorder"));
        // Neither call may fail the test or raise anything; they just leave no entry.
        entry.apply(true);
        QVERIFY(!entry.exists());
        entry.apply(false);
        // apply(false) must not delete the blocking file.
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationFilePath needs and runs the
// slots.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
