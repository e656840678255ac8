/*
 * Stages the CMake install of the build folder once into a temporary folder, then checks the files
 * there: the program, the desktop entry, the AppStream file, the icons and the compressed manual
 * page. Outside tools (desktop-file-validate, appstreamcli, man, gzip) are started through run,
 * and a failing check prints the tool's output. Every slot builds its paths from m_dest and m_id,
 * so initTestCase must succeed first. The manual page checks compare its FILES section with the
 * paths the program computes for a fresh home.
 */
#include "platform/AppPaths.h"
#include "platform/InstalledProgram.h"
#include "platform/ProductSite.h"
#include "platform/SingleInstanceLock.h"
#include "settings/AutostartEntry.h"
#include "settings/FileRegistryBackend.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/SkinPictures.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using TestFiles::writeFile;

namespace {

// Result of one child process; exitCode stays -1 when the process timed out or crashed, so any
// check for zero fails and output carries the reason.
struct Run {
    int exitCode = -1;
    QString output; // standard output and error together
};

// Waits up to 240000 ms; on timeout or abnormal exit it kills the process and returns -1 with a
// message instead of output. An empty env leaves the child with the inherited environment.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess process;
    // Merged so a failed check can print everything the tool wrote as one string.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits again after kill so the process has ended before the QProcess object goes out of
        // scope.
        process.waitForFinished();
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Installs this build folder under `prefix` into the staging folder `destDir`.
Run install(const QString& destDir, const QString& prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // cmake --install puts each file under DESTDIR followed by the prefix, so prefix /usr lands in
    // destDir/usr and the real root is never written.
    env.insert(QStringLiteral("DESTDIR"), destDir);
    return run(QStringLiteral(TSR_CMAKE), {"--install", TSR_BUILD_DIR, "--prefix", prefix}, env);
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntryKeys(const QString& path)
{
    // A missing or unreadable file gives an empty map, so each later key comparison fails instead
    // of the test stopping.
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // A header line switches the flag, so only keys between "[Desktop Entry]" and the next
        // header count. The split is at the first '=': "Exec=prog --x=1" gives key "Exec" and
        // value "prog --x=1".
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

QString findTool(const QString& name)
{
    // Empty when the tool is not on PATH; each caller checks for that.
    return QStandardPaths::findExecutable(name);
}

// The files of the manual page's FILES section, its ".I" lines with the roff escapes undone.
QStringList manualPageFiles(const QString& source)
{
    // Keeps the text after the first "\n.SH FILES\n" up to the next "\n.SH " heading; with no
    // FILES heading the text is empty and so is the list.
    const QString files = source.section(QStringLiteral("\n.SH FILES\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
    QStringList paths;
    for (const QString& line : files.split(QLatin1Char('\n'))) {
        // Only ".I " lines count, and the roff hyphen escape is undone: ".I ~/a\-b" becomes
        // "~/a-b".
        if (line.startsWith(QLatin1String(".I ")))
            paths.append(line.mid(3).replace(QLatin1String("\\-"), QLatin1String("-")));
    }
    return paths;
}

// The settings file the program uses on this desktop.
QString settingsFile()
{
    // Only a file-based backend has a path; any other backend yields an empty string, which the
    // startsWith check in manualPageNamesTheFilesInUse then rejects.
    const std::unique_ptr<RegistryBackend> backend = RegistryBackend::createDefault();
    const auto* file = dynamic_cast<const FileRegistryBackend*>(backend.get());
    return file ? file->filePath() : QString();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private:
    // Staging folder shared by all slots; QTemporaryDir deletes it when the test object is
    // destroyed.
    QTemporaryDir m_dest;
    QString m_id;

    // A path of the tree installed under /usr.
    QString installed(const QString& relative) const { return m_dest.filePath(QStringLiteral("usr/") + relative); }
    // Both file names come from the desktop id, so a different id moves them along with the icon
    // names.
    QString desktopEntry() const { return installed("share/applications/" + m_id + ".desktop"); }
    QString metainfo() const { return installed("share/metainfo/" + m_id + ".metainfo.xml"); }

private slots:
    // If this fails, QtTest runs none of the later slots, which all read the tree installed here.
    void initTestCase()
    {
        QVERIFY(m_dest.isValid());
        m_id = InstalledProgram::desktopId();
        const Run installing = install(m_dest.path(), QStringLiteral("/usr"));
        QVERIFY2(installing.exitCode == 0, qPrintable(installing.output));
    }

    // The program and its desktop files, and nothing of the helper programs.
    void installsTheProgramAlone()
    {
        const QFileInfo program(installed(QStringLiteral("bin/") + TSR_PROGRAM_NAME));
        QVERIFY(program.isFile() && program.isExecutable());
        // Exactly one file may sit in bin; any extra executable fails the comparison.
        QCOMPARE(QDir(installed("bin")).entryList(QDir::Files), QStringList{TSR_PROGRAM_NAME});
        QVERIFY(QFileInfo(desktopEntry()).isFile());
        QVERIFY(QFileInfo(metainfo()).isFile());
        // The copyright file and changelog are the Debian package's own.
        QVERIFY(!QFileInfo::exists(installed("share/doc")));

        // Walks the whole staging tree; any path containing either name fails and is printed.
        QDirIterator all(m_dest.path(), QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString file = all.next();
            QVERIFY2(!file.contains("standin") && !file.contains("skin-painter"), qPrintable(file));
        }
    }

    void followsThePrefix()
    {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        // A second install with another prefix, into a folder of its own that is deleted at the
        // end of the slot.
        const Run installing = install(elsewhere.path(), QStringLiteral("/opt/tallowin"));
        QVERIFY2(installing.exitCode == 0, qPrintable(installing.output));
        QVERIFY(QFileInfo(elsewhere.filePath(QStringLiteral("opt/tallowin/bin/") + TSR_PROGRAM_NAME)).isExecutable());
        QVERIFY(QFileInfo::exists(elsewhere.filePath("opt/tallowin/share/applications/" + m_id + ".desktop")));
        // No usr folder may appear, so no install rule may bypass the prefix.
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("usr")));
    }

    void desktopEntryIsValid()
    {
        const QString validator = findTool(QStringLiteral("desktop-file-validate"));
        // A missing validator fails the test rather than skipping it, unlike man below.
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (package desktop-file-utils)");
        const Run validating = run(validator, {desktopEntry()});
        // Any output counts as failure, even warnings printed with exit code 0.
        QVERIFY2(validating.exitCode == 0 && validating.output.trimmed().isEmpty(), qPrintable(validating.output));

        const QMap<QString, QString> keys = desktopEntryKeys(desktopEntry());
        QCOMPARE(keys.value("Name"), QStringLiteral("Tallowin Skype Recorder"));
        QCOMPARE(keys.value("GenericName"), QStringLiteral("Call Recorder"));
        QVERIFY(!keys.value("Comment").isEmpty());
        // The bare id, without a path or extension, so the desktop finds the installed PNGs in the
        // icon theme by name.
        QCOMPARE(keys.value("Icon"), m_id);
        QCOMPARE(keys.value("Exec"), QStringLiteral(TSR_PROGRAM_NAME));
        // Exact comparison, so the trailing semicolon is required.
        QCOMPARE(keys.value("Categories"), QStringLiteral("AudioVideo;Audio;Recorder;"));
    }

    void appStreamFileIsValid()
    {
        const QString appstreamcli = findTool(QStringLiteral("appstreamcli"));
        QVERIFY2(!appstreamcli.isEmpty(), "appstreamcli is missing (package appstream)");
        // The file alone, then the whole tree: the desktop entry it launches and the icons.
        for (const QStringList& arguments : {QStringList{"validate", "--no-net", "--pedantic", metainfo()},
                                             QStringList{"validate-tree", "--no-net", "--pedantic", installed("")}}) {
            const Run validating = run(appstreamcli, arguments);
            QVERIFY2(validating.exitCode == 0, qPrintable(validating.output));
            // Not even a pedantic remark.
            QVERIFY2(validating.output.trimmed().endsWith(QLatin1String("Validation was successful.")),
                     qPrintable(validating.output));
        }
    }

    // The AppStream file points at the product's site, and its screenshots are the pictures in
    // docs/screenshots as that site publishes them.
    void appStreamFileMatchesTheSite()
    {
        qunsetenv("TSR_SITE_URL");
        QFile file(metainfo());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        QVERIFY(xml.contains("<url type=\"homepage\">" + ProductSite::BaseAddress() + "</url>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + m_id + ".desktop</launchable>"));

        // Captures the width, height and URL of each source image; only elements with the
        // attributes in exactly this order match.
        static const QRegularExpression image(
            R"re(<image type="source" width="(\d+)" height="(\d+)">([^<]+)</image>)re");
        int screenshots = 0;
        for (const QRegularExpressionMatch& match : image.globalMatch(xml)) {
            const QString url = match.captured(3);
            const QString prefix = ProductSite::BaseAddress() + "screenshots/";
            QVERIFY2(url.startsWith(prefix), qPrintable(url));
            // The part of the URL after the screenshots prefix names a file in docs/screenshots of
            // the source tree, and its real size must equal the declared width and height.
            const QString picture = QStringLiteral(TSR_SOURCE_DIR "/docs/screenshots/") + url.mid(prefix.size());
            QImageReader reader(picture);
            QVERIFY2(reader.canRead(), qPrintable(picture));
            QCOMPARE(reader.size(), QSize(match.captured(1).toInt(), match.captured(2).toInt()));
            ++screenshots;
        }
        // Without this, a file with no matching image element would pass.
        QVERIFY(screenshots > 0);
    }

    void iconAtEverySize_data()
    {
        QTest::addColumn<int>("size");
        // Eight rows, named like "48 px".
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d px", size) << size;
    }

    void iconAtEverySize()
    {
        QFETCH(int, size);
        // Both %1 take the size: 48 gives "share/icons/hicolor/48x48/apps/" followed by the id and
        // ".png".
        const QString icon = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + m_id + ".png");
        QImageReader reader(icon);
        QVERIFY2(reader.canRead(), qPrintable(icon));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
        // The picture drawn for this size, the one the program shows when it runs from the build folder.
        QCOMPARE(reader.read(), QImage(SkinPictures::iconPath(128) + QStringLiteral("-%1").arg(size)));
    }

    // Installed, the windows and the tray take the theme's icon by its name (the desktop draws it
    // at the size it needs); otherwise the built-in picture.
    void programIconComesFromTheThemeWhenInstalled()
    {
        // The hicolor theme's own index (package hicolor-icon-theme), for the sizes installed.
        QString index = QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=");
        // The staged tree has no index.theme, so one is written for the installed sizes:
        // "Directories=16x16/apps,22x22/apps,…,256x256/apps," plus one Threshold group per folder.
        QString folders;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            index += QStringLiteral("%1x%1/apps,").arg(size);
            folders += QStringLiteral("[%1x%1/apps]\nSize=%1\nContext=Applications\nType=Threshold\n").arg(size);
        }
        // Written beside usr, not inside it, so the installed tree stays unchanged.
        QVERIFY(writeFile(m_dest.filePath("theme-index/hicolor/index.theme"), (index + "\n" + folders).toUtf8()));
        // The index comes from the first search path and the pictures from the second.
        QIcon::setThemeSearchPaths({m_dest.filePath("theme-index"), installed("share/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon themed = SkinPictures::programIcon(true);
        QCOMPARE(themed.name(), m_id);
        // The themed icon must yield a pixmap of the requested size.
        QCOMPARE(themed.pixmap(22, 22).size(), QSize(22, 22));

        const QIcon builtIn = SkinPictures::programIcon(false);
        QVERIFY(!builtIn.isNull());
        // The built-in picture has no theme name, which tells it apart from the themed icon.
        QVERIFY(builtIn.name().isEmpty());

        // A theme without the icon: the built-in picture.
        QIcon::setThemeSearchPaths({m_dest.filePath("nowhere")});
        // A theme in a folder that does not exist, so the lookup finds nothing and programIcon
        // must fall back.
        QIcon::setThemeName(QStringLiteral("empty"));
        const QIcon fallback = SkinPictures::programIcon(true);
        QVERIFY(!fallback.isNull());
        QCOMPARE(fallback.pixmap(32, 32).toImage(), builtIn.pixmap(32, 32).toImage());
    }

    void manualPageReads()
    {
        // Existence is checked before the skip, so a missing page fails even where man is absent.
        const QString page = installed(QStringLiteral("share/man/man1/") + TSR_PROGRAM_NAME + ".1.gz");
        QVERIFY2(QFileInfo::exists(page), qPrintable(page));
        const QString man = findTool(QStringLiteral("man"));
        if (man.isEmpty())
            QSKIP("man is not installed: the page is not rendered");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width and the C locale keep the rendering the same whatever the terminal or user
        // language.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess rendering;
        rendering.setProcessEnvironment(env);
        // --warnings makes man report roff problems on standard error; -l reads the given file
        // rather than searching installed pages.
        rendering.start(man, {"--warnings", "-l", page});
        QVERIFY(rendering.waitForFinished(60000));
        // Channels are read apart here, unlike in run, so warnings are not mixed into the text.
        const QString warnings = QString::fromUtf8(rendering.readAllStandardError());
        const QString text = QString::fromUtf8(rendering.readAllStandardOutput());
        QCOMPARE(rendering.exitCode(), 0);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
        // Whitespace around the dash is flexible because justification can widen the spaces.
        static const QRegularExpression name(QStringLiteral(TSR_PROGRAM_NAME R"(\s+-\s+record the voice calls)"));
        QVERIFY2(text.contains(name), qPrintable(text));
    }

    // The manual page names the files where the program really keeps them (a fresh home, the
    // XDG folders at their defaults).
    void manualPageNamesTheFilesInUse_data()
    {
        QTest::addColumn<QString>("what");
        for (const char* what :
             {"recordings", "data folder", "history", "recording note", "settings", "autostart", "lock"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }

    void manualPageNamesTheFilesInUse()
    {
        QFETCH(QString, what);
        TestEnvironment env;
        QVERIFY(env.isValid());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        // The recording folder gets a trailing "/" so it matches a folder entry in the page; the
        // lock is the runtime folder joined with the lock name.
        const QMap<QString, QString> inUse{
            {"recordings", AppPaths::DefaultRecordingFolder() + "/"},
            {"data folder", AppPaths::DataFolder()},
            {"history", AppPaths::HistoryFile()},
            {"recording note", AppPaths::RecordingNoteFile()},
            {"settings", settingsFile()},
            {"autostart", AutostartEntry(QStringLiteral("/usr/bin/true")).location()},
            {"lock", AppPaths::RuntimeFolder() + "/" + SingleInstanceLock::Name},
        };
        QString path = inUse.value(what);
        // The runtime folder is replaced before home: "<home>/.local/share/x/history" becomes
        // "~/.local/share/x/history".
        path.replace(AppPaths::RuntimeFolder(), QStringLiteral("$XDG_RUNTIME_DIR"));
        path.replace(env.home(), QStringLiteral("~"));
        // Any path left absolute, or empty, fails here before the page is read.
        QVERIFY2(path.startsWith(QLatin1Char('~')) || path.startsWith(QLatin1Char('$')), qPrintable(path));

        const QString page = installed(QStringLiteral("share/man/man1/") + TSR_PROGRAM_NAME + ".1.gz");
        // gzip -dc writes the page to standard output without touching the installed file.
        const Run unpacking = run(QStringLiteral("gzip"), {"-dc", page});
        QCOMPARE(unpacking.exitCode, 0);
        const QStringList listed = manualPageFiles(unpacking.output);
        QVERIFY2(listed.contains(path), qPrintable(path + " is not among " + listed.join(", ")));
    }
};

// QTEST_MAIN creates the application object, which the icon and pixmap checks need, and runs the
// slots in declaration order.
QTEST_MAIN(TestInstall)
#include "tst_install.moc"
