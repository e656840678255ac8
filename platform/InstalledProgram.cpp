/*
 * Decides whether a program file lies in an installation laid out by the build's install folders.
 * The folder holding the program must end in the relative bin folder, and the part before it is
 * the prefix. That prefix must then hold the desktop entry under the data folder and an executable
 * program file under bin. programToStart and runsInstalled build on installedProgramOf.
 */
#include "platform/InstalledProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The names and the layout of an installation come from the build (GNUInstallDirs); the
// folders are relative to the installation's prefix.
#ifndef TSR_DESKTOP_ID
#error "TSR_DESKTOP_ID must be defined by the build"
#endif

namespace {

QString relativeFolder(const char* folder)
{
    return QDir::cleanPath(QString::fromUtf8(folder));
}

// The prefix whose bin folder is `folder`, or empty when `folder` is no such bin folder.
QString prefixOfBinFolder(const QString& folder)
{
    const QString bin = relativeFolder(TSR_INSTALL_BINDIR);
    // An absolute bin folder leaves no prefix to strip, so no folder counts as its bin folder.
    if (QDir::isAbsolutePath(bin))
        return {};
    const QString clean = QDir::cleanPath(folder);
    const QString suffix = QLatin1Char('/') + bin;
    if (!clean.endsWith(suffix))
        return {};
    // E.g. with bin folder "bin", /usr/local/bin gives /usr/local; a program in /bin leaves an
    // empty prefix, which stands for the root "/".
    const QString prefix = clean.chopped(suffix.size());
    return prefix.isEmpty() ? QStringLiteral("/") : prefix;
}

} // namespace

QString InstalledProgram::desktopId()
{
    return QStringLiteral(TSR_DESKTOP_ID);
}

QString InstalledProgram::fileName()
{
    return QStringLiteral(TSR_PROGRAM_FILE_NAME);
}

QString InstalledProgram::installedProgramOf(const QString& program)
{
    if (program.isEmpty())
        return {};
    const QString prefix = prefixOfBinFolder(QFileInfo(program).absolutePath());
    if (prefix.isEmpty())
        return {};
    const QDir root(prefix);
    const QString entry = root.filePath(relativeFolder(TSR_INSTALL_DATADIR) + QStringLiteral("/applications/") +
                                        desktopId() + QStringLiteral(".desktop"));
    const QString installed =
        QDir::cleanPath(root.filePath(relativeFolder(TSR_INSTALL_BINDIR) + QLatin1Char('/') + fileName()));
    const QFileInfo installedInfo(installed);
    // The given program is not compared with the installed one: any file in the bin folder of a
    // prefix that holds both files counts, and the result names the installed program.
    if (!QFileInfo(entry).isFile() || !installedInfo.isFile() || !installedInfo.isExecutable())
        return {};
    return installed;
}

QString InstalledProgram::programToStart(const QString& program)
{
    const QString installed = installedProgramOf(program);
    return installed.isEmpty() ? program : installed;
}

bool InstalledProgram::runsInstalled()
{
    // Without an application object there is no file path to ask about, so the program counts as
    // not installed.
    if (!QCoreApplication::instance())
        return false;
    return !installedProgramOf(QCoreApplication::applicationFilePath()).isEmpty();
}
