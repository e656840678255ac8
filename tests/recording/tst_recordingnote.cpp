#include "audio/CBuffer.h"
#include "audio/CMp3File.h"
#include "history/Mp3Length.h"
#include "history/RecordStore.h"
#include "recording/RecordingNote.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <vector>

using Outcome = RecordingNote::Outcome;
using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// An MP3 file of the program's making: seconds of a 440 Hz tone, mono, 16000 Hz.
bool writeRecording(const QString& path, double seconds)
{
    CMp3File file;
    if (!file.Open(path, 16000, 32, 0))
        return false;
    std::vector<std::int16_t> block(160);
    for (int b = 0; b < int(seconds * 100); ++b) {
        for (int i = 0; i < 160; ++i)
            block[std::size_t(i)] = std::int16_t(8000 * std::sin((b * 160 + i) * 440.0 * 2 * M_PI / 16000));
        file.Write(CBuffer(reinterpret_cast<unsigned char*>(block.data()), 320));
    }
    return file.Close();
}

// The recording as its note holds it.
RecordEntry noted(const QString& file)
{
    RecordEntry entry;
    entry.name = QStringLiteral("echo123,alice");
    entry.type = 1;
    entry.time = QStringLiteral("1357831812");
    entry.file = file;
    entry.note = QStringLiteral("a\r\nb");
    return entry;
}

} // namespace

// The note a recording leaves beside record.xml, and what the next start makes of it, with a real
// record.xml and real MP3 files.
class TestRecordingNote : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString notePath() const { return m_dir->filePath("Tallowin/recording.note"); }
    QString historyPath() const { return m_dir->filePath("Tallowin/record.xml"); }
    QString recordingPath() const { return m_dir->filePath("Rec/echo123_2013-01-10_16-30-12.mp3"); }

    // One start of the program as far as the history goes: the store opened, the note entered.
    Outcome start()
    {
        RecordStore::DestroyInstance();
        RecordStore& store = RecordStore::Instance();
        store.Open(historyPath());
        return RecordingNote(notePath()).EnterLeftOver(store);
    }

    QList<RecordEntry> records()
    {
        RecordStore& store = RecordStore::Instance();
        QList<RecordEntry> entries;
        for (int i = 0; i < store.Count(); ++i) {
            RecordEntry entry;
            if (store.GetAt(i, entry))
                entries.append(entry);
        }
        return entries;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath("Rec")));
    }

    void cleanup()
    {
        RecordStore::DestroyInstance();
        m_dir.reset();
    }

    void writtenNoteReadsBack()
    {
        RecordingNote note(notePath());
        QVERIFY(!note.Read());
        QVERIFY(note.Write(noted(recordingPath()))); // its folder is made when missing
        QCOMPARE(*note.Read(), noted(recordingPath()));
        RecordEntry later = noted(recordingPath());
        later.name = QStringLiteral("echo123,alice,bob");
        QVERIFY(note.Write(later));
        QCOMPARE(RecordingNote(notePath()).Read()->name, later.name);
        // Whole or not at all: no temporary file stays beside it.
        QCOMPARE(QDir(m_dir->filePath("Tallowin")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"recording.note"});
        note.Remove();
        QVERIFY(!QFile::exists(notePath()));
        QVERIFY(!RecordingNote(QString()).Write(later)); // no data folder, no note
    }

    // What a start finds and does: the outcome, the records then in record.xml, and whether the
    // note is still there or was set aside.
    void leftOverNote_data()
    {
        QTest::addColumn<QByteArray>("note");   // "valid" for a note of the recording
        QTest::addColumn<QString>("recording"); // "2 s", "empty", "not mp3", "missing"
        QTest::addColumn<QString>("history");   // "none", "holds the file", "holds name and time", "damaged"
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("recordCount");
        QTest::addColumn<bool>("setAside");

        const int entered = int(Outcome::Entered);
        const int already = int(Outcome::AlreadyEntered);
        const int none = int(Outcome::NoRecording);
        const int unreadable = int(Outcome::Unreadable);
        QTest::newRow("recording left over") << QByteArray("valid") << "2 s"
                                             << "none" << entered << 1 << false;
        QTest::newRow("record.xml damaged too") << QByteArray("valid") << "2 s"
                                                << "damaged" << entered << 1 << false;
        QTest::newRow("file missing") << QByteArray("valid") << "missing"
                                      << "none" << none << 0 << false;
        QTest::newRow("file empty") << QByteArray("valid") << "empty"
                                    << "none" << none << 0 << false;
        QTest::newRow("file holds no audio") << QByteArray("valid") << "not mp3"
                                             << "none" << none << 0 << false;
        QTest::newRow("already entered") << QByteArray("valid") << "2 s"
                                         << "holds the file" << already << 1 << false;
        QTest::newRow("same name and time entered") << QByteArray("valid") << "2 s"
                                                    << "holds name and time" << already << 1 << false;
        QTest::newRow("note cut short") << QByteArray("{\"name\":\"echo123\",\"type\":1,\"ti") << "2 s"
                                        << "none" << unreadable << 0 << true;
        QTest::newRow("note empty") << QByteArray() << "2 s"
                                    << "none" << unreadable << 0 << true;
        QTest::newRow("note not an object") << QByteArray("[1,2]") << "2 s"
                                            << "none" << unreadable << 0 << true;
        QTest::newRow("note of binary junk") << QByteArray("\xff\xfe\0\x01junk", 9) << "2 s"
                                             << "none" << unreadable << 0 << true;
        QTest::newRow("time no number") << QByteArray(R"({"name":"echo123","type":1,"time":"soon","file":"FILE"})")
                                        << "2 s"
                                        << "none" << unreadable << 0 << true;
        QTest::newRow("type out of range")
            << QByteArray(R"({"name":"echo123","type":9,"time":"1357831812","file":"FILE"})") << "2 s"
            << "none" << unreadable << 0 << true;
        QTest::newRow("file not a recording")
            << QByteArray(R"({"name":"echo123","type":1,"time":"1357831812","file":"/home/me/.bashrc"})") << "2 s"
            << "none" << unreadable << 0 << true;
        QTest::newRow("relative file") << QByteArray(
                                              R"({"name":"echo123","type":1,"time":"1357831812","file":"Rec/x.mp3"})")
                                       << "2 s"
                                       << "none" << unreadable << 0 << true;
    }

    void leftOverNote()
    {
        QFETCH(QByteArray, note);
        QFETCH(QString, recording);
        QFETCH(QString, history);
        QFETCH(int, outcome);
        QFETCH(int, recordCount);
        QFETCH(bool, setAside);

        if (note == "valid")
            QVERIFY(RecordingNote(notePath()).Write(noted(recordingPath())));
        else
            QVERIFY(writeFile(notePath(), note.replace("FILE", recordingPath().toUtf8())));
        if (recording == "2 s")
            QVERIFY(writeRecording(recordingPath(), 2.0));
        else if (recording == "empty")
            QVERIFY(writeFile(recordingPath(), QByteArray()));
        else if (recording == "not mp3")
            QVERIFY(writeFile(recordingPath(), QByteArray(3000, 'x')));
        if (history == "damaged") {
            QVERIFY(writeFile(historyPath(), "<corvane><list><rec"));
        } else if (history != "none") {
            RecordEntry earlier = noted(history == "holds the file" ? recordingPath() : "/elsewhere.mp3");
            if (history == "holds the file")
                earlier.time = QStringLiteral("1357831813"); // named after the call's partner only later
            earlier.duration = 2;
            earlier.isNew = false;
            RecordStore::Instance().Open(historyPath());
            QVERIFY(RecordStore::Instance().Add(earlier));
        }

        QCOMPARE(int(start()), outcome);
        QVERIFY(!QFile::exists(notePath()));
        QCOMPARE(QFile::exists(notePath() + ".damaged"), setAside);
        // What start-up left is what the next start reads.
        QCOMPARE(start(), Outcome::NoNote);
        const QList<RecordEntry> stored = records();
        QCOMPARE(stored.size(), recordCount);
        if (outcome != int(Outcome::Entered))
            return;
        RecordEntry expected = noted(recordingPath());
        expected.duration = 2;
        expected.isNew = true;
        QCOMPARE(stored.first(), expected);
    }

    // However often the program starts, and even when a note stays behind after its record was
    // saved, the recording is entered once.
    void twoStartsEnterOnce()
    {
        QVERIFY(writeRecording(recordingPath(), 3.4));
        RecordingNote note(notePath());
        QVERIFY(note.Write(noted(recordingPath())));
        const QByteArray kept = readFile(notePath());
        QCOMPARE(start(), Outcome::Entered);
        QCOMPARE(start(), Outcome::NoNote);
        QVERIFY(writeFile(notePath(), kept));
        QCOMPARE(start(), Outcome::AlreadyEntered);
        QCOMPARE(start(), Outcome::NoNote);
        QCOMPARE(records().size(), 1);
        QCOMPARE(records().first().duration, 3);
    }

    // A record.xml that cannot be written keeps the note for a start that can.
    void unsavedRecordKeepsTheNote()
    {
        QVERIFY(writeRecording(recordingPath(), 1.0));
        QVERIFY(RecordingNote(notePath()).Write(noted(recordingPath())));
        RecordStore::Instance().Open(m_dir->filePath("gone/record.xml"));
        QCOMPARE(RecordingNote(notePath()).EnterLeftOver(RecordStore::Instance()), Outcome::NotSaved);
        QVERIFY(QFile::exists(notePath()));
        QCOMPARE(start(), Outcome::Entered);
        QCOMPARE(records().size(), 1);
    }

    // Measured by decoding, as far as the file goes: a recording cut off mid-frame included.
    void lengthIsMeasuredFromTheFile()
    {
        QVERIFY(writeRecording(recordingPath(), 2.5));
        const qint64 whole = Mp3Length::Milliseconds(recordingPath());
        QVERIFY2(whole >= 2500 && whole < 2700, qPrintable(QString::number(whole)));
        QByteArray bytes = readFile(recordingPath());
        bytes.chop(bytes.size() / 2 - 37);
        QVERIFY(writeFile(recordingPath(), bytes));
        const qint64 cut = Mp3Length::Milliseconds(recordingPath());
        QVERIFY2(cut > 1100 && cut < 1500, qPrintable(QString::number(cut)));
        QCOMPARE(Mp3Length::Milliseconds(m_dir->filePath("none.mp3")), -1);
    }
};

QTEST_GUILESS_MAIN(TestRecordingNote)
#include "tst_recordingnote.moc"
