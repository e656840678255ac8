#pragma once

#include "history/RecordEntry.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>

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
    qint32 duration = 0;
    qint8 type = 3; // 1 incoming, 2 outgoing; anything else shows no direction
    bool isNew = true;
    qint64 seconds = 0; // the start, read from the time as secondsOf() reads it
    QString name;

    HistoryRecord() = default;
    // Implicit, so that a row can be given a record as it is.
    HistoryRecord(const RecordEntry& entry)
        : duration(entry.duration), type(entry.type == 1 || entry.type == 2 ? qint8(entry.type) : qint8(3)),
          isNew(entry.isNew), name(entry.name)
    {
        setTime(entry.time);
    }

    // The start as the record's text, which (with the name) is what finds the record.
    QString time() const { return m_timeText.isNull() ? QString::number(seconds) : m_timeText; }
    void setTime(const QString& text)
    {
        seconds = secondsOf(text);
        // Only a text that is not just the number (edited by hand) is kept as it is.
        m_timeText = text == QString::number(seconds) ? QString() : text.isNull() ? QStringLiteral("") : text;
    }
    // A decimal text as a number: leading digits count, anything else reads 0.
    static qint64 secondsOf(const QString& text) { return std::strtoll(text.toLatin1().constData(), nullptr, 10); }

private:
    QString m_timeText;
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
        data.entry.setTime(time);
        return data;
    }
    static HistoryItemData record(const RecordEntry& entry) { return {HistoryItemKind::Record, nullptr, entry}; }
};
