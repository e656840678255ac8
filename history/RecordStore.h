#pragma once

#include "history/RecordEntry.h"
#include "history/RecordSaver.h"

#include <QByteArray>
#include <QMultiHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

class XmlDoc;

// The recording history in record.xml: one record element per finished recording under
// corvane/list, oldest first. Records are addressed by position for reading and identified by
// name and time. In memory the file is kept as its own bytes: what comes before and after the
// list's children, and each child as the text the file holds for it, so that a save writes back
// exactly what was read plus the changes. Lookups by name and time go through an index, and the
// whole file is written after every change by a saver thread (see Flush()).
// Used on the user-interface thread; no exception leaves it.
class RecordStore {
public:
    // The process-wide store, created on first use.
    static RecordStore& Instance();
    // Ends the store at the main window's teardown, once its last change is on disk; the next
    // Instance() starts a fresh one.
    static void DestroyInstance();

    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    ~RecordStore();

    // Loads the file at path, or starts a new document when there is none. A file that cannot
    // be read is moved aside (see setAsideFile()) and the store starts empty. An empty path
    // leaves the store without a document.
    bool Open(const QString& path);
    // Child nodes of the list; 0 without a document.
    int Count();
    bool GetAt(int index, RecordEntry& entry);
    // Appends the record and saves; false for a record with the same name and time (ignoring case).
    bool Add(const RecordEntry& entry);
    bool Find(const QString& name, const QString& time);
    // Reads the record with that name and time (ignoring case); false when there is none.
    bool Get(const QString& name, const QString& time, RecordEntry& entry);
    // Whether a record names this recording file (compared exactly).
    bool HoldsFile(const QString& file);
    bool Remove(const QString& name, const QString& time);
    // Clears the record's new flag and saves.
    bool MarkPlayed(const QString& name, const QString& time);
    // Waits until every change made so far is in the file on disk.
    void Flush();

    QString path() const { return m_path; }
    // Waits for the saves handed over so far; false while a change is only in memory because
    // the last save failed.
    bool IsSaved();
    // Calls done, on the saver thread or at once, when every change made so far has been
    // written, telling whether it reached the disk. Never waits.
    void WhenSaved(std::function<void(bool saved)> done);
    // Where an unreadable record.xml found at Open was kept, or empty.
    QString setAsideFile() const { return m_setAside; }
    // Replaces how the saver thread writes the file (tests slow it down or make it fail).
    void setSaveWriter(RecordSaver::Writer writer);

private:
    RecordStore();
    void clear();
    bool load(const QByteArray& bytes);
    bool loadByPieces(const QByteArray& bytes);
    bool loadWhole(const QByteArray& bytes);
    // Adds a child of the list as a piece; an element is read as a record first, which
    // completes what it lacks.
    void addPiece(pugi::xml_node node);
    // Takes what surrounds the list's children from the document, whose list is empty.
    void setFrame(XmlDoc& frame);
    // The position of the first record with that name and time, or -1.
    qsizetype findPiece(const QString& name, const QString& time) const;
    qsizetype positionOf(const char* bytes) const;
    static bool readPiece(const QByteArray& piece, RecordEntry& entry);
    static bool pieceIs(const QByteArray& piece, const QString& name, const QString& time);
    static bool isRecord(const QByteArray& piece);
    bool save();
    bool setAside();

    std::mutex m_lock;
    bool m_open = false;
    QByteArray m_head;  // the file up to the list's first child
    QByteArray m_tail;  // the file from the list's end tag on
    QByteArray m_empty; // the whole file when the list has no children
    // Each child node of the list as the file holds it; an element among them is a record.
    std::vector<QByteArray> m_pieces;
    std::vector<QByteArray> m_retired; // bytes let go of since the last save
    // Where the records' bytes lie, by a hash of their name and time ignoring case.
    QMultiHash<size_t, const char*> m_index;
    std::unique_ptr<RecordSaver> m_saver;
    RecordSaver::Writer m_writer;
    QString m_path;
    QString m_setAside;
    bool m_setAsidePending = false;
    bool m_saved = true;
};
