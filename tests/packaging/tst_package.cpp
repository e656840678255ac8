#include "platform/InstalledProgram.h"
#include "support/ProgramProcess.h"
#include "support/StandInProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// The Debian package on the real machine: built from this build folder with cpack, installed with
// apt-get, the installed program started against the stand-in Skype client on the test's own
// session bus, and the package removed again. Needs root and apt-get.

namespace {

const QString packageName = QStringLiteral(TSR_PROGRAM_NAME);

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

bool packageInstalled()
{
    const Run query = run(QStringLiteral("dpkg-query"), {"-W", "-f=${Status}", packageName});
    return query.exitCode == 0 && query.output.contains(QLatin1String("install ok installed"));
}

// Whether dpkg knows anything of the package: installed, or left half installed or half removed
// by a run that was killed.
bool packagePresent()
{
    const Run query = run(QStringLiteral("dpkg-query"), {"-W", "-f=${db:Status-Status}", packageName});
    return query.exitCode == 0 && !query.output.trimmed().isEmpty() &&
           query.output.trimmed() != QLatin1String("not-installed");
}

// apt-get waits for another package manager that holds the lock instead of failing at once.
QStringList aptGet(const QStringList& arguments)
{
    return QStringList{"-y", "-q", "-o", "DPkg::Lock::Timeout=300"} + arguments;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_out;
    // Another build folder running this test waits for this one: they share the system.
    QLockFile m_lock{QDir::tempPath() + QStringLiteral("/tallowin-skype-recorder-package-test.lock")};
    QString m_aptGet;
    QString m_package;
    // Root, apt-get and the lock: this run may install and remove the package.
    bool m_ownsSystem = false;

    QString installedProgram() const { return QStringLiteral("/usr/bin/") + packageName; }

    void removePackage()
    {
        if (!packagePresent())
            return;
        const Run removing = run(m_aptGet, aptGet({"purge", packageName}));
        QVERIFY2(removing.exitCode == 0, qPrintable(removing.output));
        QVERIFY(!packagePresent());
        QVERIFY(!QFileInfo::exists(installedProgram()));
    }

private slots:
    // The package left installed by an earlier run (one that was killed before it could remove
    // it) goes first: the test installs the package it builds.
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("not run as root: the Debian package is not installed on this machine");
        m_aptGet = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
        if (m_aptGet.isEmpty())
            QSKIP("apt-get is not available: the Debian package is not installed on this machine");
        QVERIFY(m_out.isValid());
        m_lock.setStaleLockTime(0);
        QVERIFY2(m_lock.tryLock(15 * 60 * 1000), "another package test kept the system for 15 minutes");
        m_ownsSystem = true;
        removePackage();
    }

    void cleanupTestCase()
    {
        if (m_ownsSystem)
            removePackage();
    }

    void packageIsBuilt()
    {
        const Run building = run(QStringLiteral(TSR_CPACK),
                                 {"-G", "DEB", "--config", TSR_BUILD_DIR "/CPackConfig.cmake", "-B", m_out.path()});
        QVERIFY2(building.exitCode == 0, qPrintable(building.output));
        const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_package = m_out.filePath(debs.first());
        // apt's download user reads the file.
        QFile::setPermissions(m_out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);

        // The libraries the program links, as dpkg-shlibdeps found them.
        const Run depends = run(QStringLiteral("dpkg-deb"), {"-f", m_package, "Depends"});
        QCOMPARE(depends.exitCode, 0);
        for (const char* library : {"libqt6widgets6", "libqt6dbus6", "libmp3lame0", "libmpg123-0", "libsdl2-2.0-0"})
            QVERIFY2(depends.output.contains(QLatin1String(library)), qPrintable(depends.output));

        const Run contents = run(QStringLiteral("dpkg-deb"), {"-c", m_package});
        QCOMPARE(contents.exitCode, 0);
        QVERIFY(contents.output.contains(" ./usr/bin/" + packageName + "\n"));
        QVERIFY(contents.output.contains("./usr/share/applications/" + InstalledProgram::desktopId() + ".desktop"));
        // What Debian wants in every package.
        const QString doc = "./usr/share/doc/" + packageName + "/";
        QVERIFY2(contents.output.contains(" " + doc + "copyright\n"), qPrintable(contents.output));
        QVERIFY2(contents.output.contains(" " + doc + "changelog.Debian.gz\n"), qPrintable(contents.output));
        QVERIFY2(!contents.output.contains("standin") && !contents.output.contains("skin-painter"),
                 qPrintable(contents.output));
    }

    // The copyright file in Debian's machine-readable format: who holds the copyright of all the
    // files, and under which licence, its text given since it is no common one.
    void packageStatesItsCopyright()
    {
        if (m_package.isEmpty())
            QSKIP("no package was built");
        const QString unpacked = m_out.filePath(QStringLiteral("unpacked"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {"-x", m_package, unpacked}).exitCode, 0);
        QFile file(unpacked + "/usr/share/doc/" + packageName + "/copyright");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList paragraphs = QString::fromUtf8(file.readAll()).trimmed().split(QStringLiteral("\n\n"));
        QVERIFY(paragraphs.size() >= 2);
        QVERIFY2(paragraphs.first().startsWith(
                     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
                 qPrintable(paragraphs.first()));
        QVERIFY(paragraphs.first().contains("\nUpstream-Name: Tallowin Skype Recorder"));

        const QStringList files = paragraphs.at(1).split(QLatin1Char('\n'));
        QCOMPARE(files.value(0), QStringLiteral("Files: *"));
        QVERIFY2(files.value(1).startsWith("Copyright: ") && files.value(1).contains("Tallowin"),
                 qPrintable(files.value(1)));
        QCOMPARE(files.value(2), QStringLiteral("License: proprietary"));
        QVERIFY2(files.size() > 3 && files.at(3).startsWith(QLatin1Char(' ')), "the licence's text is missing");
    }

    void installedProgramAttachesToSkype()
    {
        if (m_package.isEmpty())
            QSKIP("no package was built");
        const Run installing = run(m_aptGet, aptGet({"install", "--no-install-recommends", m_package}), 600000);
        QVERIFY2(installing.exitCode == 0, qPrintable(installing.output));
        QVERIFY(packageInstalled());
        QVERIFY(QFileInfo(installedProgram()).isExecutable());

        StandInProcess skype(TSR_SKYPE_STANDIN);
        QVERIFY(skype.waitUntilReady());
        TestEnvironment env;
        ProgramProcess program(installedProgram(), env.home(), env.path("run"));
        QVERIFY(program.waitUntilRunning());
        QTRY_VERIFY_WITH_TIMEOUT(skype.commands().contains(QStringLiteral("get currentuserhandle")), 60000);
        QVERIFY(program.endsWhenAsked());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
