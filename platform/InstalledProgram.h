#pragma once

#include <QString>

// The program as the desktop knows it once installed: the name of its desktop entry, icon and
// AppStream file, and where an installation keeps the program. An installation is a prefix
// (/usr, /usr/local, /opt/...) whose bin folder holds the program and whose share folder holds
// its desktop entry; a copy in a build folder is not installed.
class InstalledProgram {
public:
    // The reverse-DNS name of the desktop entry, the icon and the AppStream file.
    static QString desktopId();
    // The program's file name in the bin folder.
    static QString fileName();

    // The program of the installation that `program` runs from, or empty when `program` is not
    // part of an installation (or the installed program is gone).
    static QString installedProgramOf(const QString& program);
    // The program the desktop should start to get this one: the installed program when
    // `program` runs from an installation, `program` itself otherwise.
    static QString programToStart(const QString& program);
    // Whether the running program is part of an installation.
    static bool runsInstalled();
};
