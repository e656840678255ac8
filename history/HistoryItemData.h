#pragma once

#include "history/RecordEntry.h"

#include <QString>
#include <QtGlobal>

// What a row of the history tree stands for.
enum class HistoryItemKind { Summary = 0, Day = 1, Record = 3 };

// The history window's counters shown on the Summary row: every Record row, and those whose
// recording has not been played to its end yet.
struct HistoryCounts {
    qint32 total = 0;
    qint32 fresh = 0;
};

// What a Record row keeps of its record: what the row shows, and the name and time that find
// the record in the history store. The file and the note stay in the store, which is asked for
// them when they are needed; a long history then costs the tree a few dozen bytes a row.
struct HistoryRecord {
    qint32 type = 3;
    qint32 duration = 0;
    bool isNew = true;
    QString name;
    QString time;

    HistoryRecord() = default;
    // Implicit, so that a row can be given a record as it is.
    HistoryRecord(const RecordEntry& entry)
        : type(entry.type), duration(entry.duration), isNew(entry.isNew), name(entry.name), time(entry.time)
    {
    }
};

// The data behind one row of the history tree; the tree draws every row from it.
struct HistoryItemData {
    HistoryItemKind kind = HistoryItemKind::Record;
    HistoryCounts* counts = nullptr; // Summary: the history window's counters (owned by the window)
    HistoryRecord entry;             // Record: the record; Day: its time is a moment of that day

    static HistoryItemData summary(HistoryCounts* counts) { return {HistoryItemKind::Summary, counts, {}}; }
    static HistoryItemData day(const QString& time)
    {
        HistoryItemData data{HistoryItemKind::Day, nullptr, {}};
        data.entry.time = time;
        return data;
    }
    static HistoryItemData record(const RecordEntry& entry) { return {HistoryItemKind::Record, nullptr, entry}; }
};
