/*
 * Builds the program's file paths from Qt's standard locations. The data-folder functions give an
 * empty string when Qt reports no such location, while RuntimeFolder falls back to the system temp
 * folder.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString DefaultRecordingFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return documents + QStringLiteral("/Tallowin Skype Recorder");
}

QString DataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Tallowin/");
}

QString HistoryFile()
{
    // There is no empty check here: without a data folder this gives the bare relative name
    // record.xml, unlike RecordingNoteFile.
    return DataFolder() + QStringLiteral("record.xml");
}

QString RecordingNoteFile()
{
    const QString folder = DataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("recording.note");
}

QString RuntimeFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime;
}

} // namespace AppPaths
