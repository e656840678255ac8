#pragma once

#include "history/RecordEntry.h"

#include <QByteArray>
#include <QString>
#include <optional>

class RecordStore;

// What the history needs of the recording that runs (partners, direction, start, file), kept in
// a small file beside record.xml from the start of the recording until its record is saved. A
// recording the program could not finish, because it was killed or the machine went down,
// reaches the history at the next start from this note, with its length measured from the file.
class RecordingNote {
public:
    // What EnterLeftOver found and did.
    enum class Outcome {
        NoNote,         // nothing was left over
        Entered,        // the recording was added to the history, the note removed
        AlreadyEntered, // the history holds the recording already; the note removed
        NoRecording,    // the file is missing or holds no audio; the note removed
        Unreadable,     // the note is damaged; kept aside under the note's name + ".damaged"
        NotSaved,       // the record could not be saved; the note stays for the next start
    };

    // The note at path; an empty path keeps no note at all.
    explicit RecordingNote(const QString& path);

    // Puts the record as it stands in place of the note on disk, whole or not at all. A record
    // equal to the one written last is not written again. False when the note cannot be written.
    bool Write(const RecordEntry& entry);
    // The recording has its record: the note goes.
    void Remove();
    // As Remove, but only while the note is still the one of the recording in file.
    void RemoveIfFor(const QString& file);

    // The record the note holds (its duration 0); none when there is no note or it cannot be
    // read as one.
    std::optional<RecordEntry> Read() const;

    // At start-up, before the history is shown: a note left behind becomes a record of its
    // recording, new, its duration measured from the file, exactly once however often this
    // runs. Never blocks: whatever the note holds, it ends up entered, removed or set aside.
    Outcome EnterLeftOver(RecordStore& store);

    QString path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_written;
};
