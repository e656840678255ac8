/*
 * Checks the singleton RecordStore against real files in a fresh temporary folder: opening,
 * adding, finding, marking played and removing records, and the exact bytes left on disk. Most
 * tests open the store on record.xml, act, then read the file back through saved(), which flushes
 * the pending save first. cleanup() destroys the instance, so the next Instance() call starts from
 * nothing. The helpers build entries and their expected XML, and use pugixml to count records or
 * to produce the layout a whole-document save would give. Later tests swap in a save writer to
 * hold the saver up, cap the file size so writes fail, or kill a forked child in the middle of a
 * save.
 */
#include "history/RecordStore.h"
#include "platform/FileSync.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// The first bytes of a file the store creates after opening a missing path. Files read from disk
// keep their own declaration or none, as the expectations below show.
const QByteArray declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)";

// Builds an entry whose file path comes from the name, so entry("alice", "1") gives
// /Rec/alice.mp3. The other fields keep RecordEntry's defaults, which the saved bytes below show
// to be type 3, duration 0, new and an empty note.
RecordEntry entry(const QString& name, const QString& time)
{
    RecordEntry e;
    e.name = name;
    e.time = time;
    e.file = QStringLiteral("/Rec/") + name + QStringLiteral(".mp3");
    return e;
}

// Gives the exact bytes the store writes for an entry() with the same name and time, under the
// given element name, with the children in the store's order. Tests turn the new flag off by
// replacing "true" with "false", which relies on the name and time not containing that text.
QByteArray record(const QByteArray& element, const QByteArray& name, const QByteArray& time)
{
    return "<" + element + "><name>" + name + "</name><time>" + time + "</time><file>/Rec/" + name +
           ".mp3</file><type>3</type><duration>0</duration><new>true</new><note/></" + element + ">";
}

// What the file holds when written whole from one document tree of the file: the layout a
// save of an unchanged history must keep, byte for byte.
QByteArray wholeDocumentSave(const QByteArray& file)
{
    // parse_full keeps the declaration, doctype, comments and processing instructions, but drops
    // text that is only whitespace, so indentation vanishes from the expected bytes.
    pugi::xml_document document;
    // This text can never match a real save, so a parse failure makes the comparison fail.
    if (!document.load_buffer(file.constData(), size_t(file.size()), pugi::parse_full))
        return "not parsed";
    // The store makes the list when the file has none.
    if (!document.document_element().child("list"))
        document.document_element().append_child("list");
    // Collects pugixml's output chunks into one byte array.
    struct Writer : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override
        {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    } writer;
    // format_raw adds no indentation or newlines. format_no_declaration writes only a declaration
    // node parsed from the file. Without format_write_bom, a byte order mark in the input is not
    // written back.
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.bytes;
}

// Counts the child nodes of the list, or returns -1 when the bytes do not parse; a missing list
// gives 0. children() counts nodes of every kind, so only files the store wrote are passed here.
int recordsIn(const QByteArray& file)
{
    pugi::xml_document document;
    if (!document.load_buffer(file.constData(), size_t(file.size()), pugi::parse_full))
        return -1;
    const auto records = document.document_element().child("list").children();
    return int(std::distance(records.begin(), records.end()));
}

} // namespace

// Qt Test calls init() before each slot and cleanup() after it, so every test gets its own folder,
// clock and store instance.
class TestRecordStore : public QObject {
    Q_OBJECT

private:
    // Removing the folder takes every file the test wrote with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The time stays fixed, so every record added in a test gets the same time-based element name
    // that the expected bytes spell out.
    std::unique_ptr<FakeClock> m_clock;
    QString m_path;

    // Instance() creates a new store after DestroyInstance(); the tests rely on this to reopen the
    // file from disk.
    RecordStore& store() { return RecordStore::Instance(); }
    // The file once every change made so far has been written.
    QByteArray saved()
    {
        // Saves run apart from the caller, so without this flush the read could see the file
        // before the latest change is written.
        store().Flush();
        return readFile(m_path);
    }
    // Hidden entries are listed too, so a dot-named file left beside record.xml would show up.
    QStringList folderEntries() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void init()
    {
        // A new folder for each test, so no file carries over from the one before.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("record.xml"));
        m_clock = std::make_unique<FakeClock>(1357831908); // 2013-01-10 15:31:48 UTC
    }

    // The store is destroyed first: its end waits for a pending save, and that save must still
    // find the folder it writes into.
    void cleanup()
    {
        RecordStore::DestroyInstance();
        m_clock.reset();
        m_dir.reset();
    }

    // Before a successful Open every call fails and Count stays 0, and an empty path is refused.
    void withoutDocumentNothingHappens()
    {
        QCOMPARE(store().Count(), 0);
        QVERIFY(!store().Open(QString()));
        QCOMPARE(store().Count(), 0);
        RecordEntry read;
        QVERIFY(!store().GetAt(0, read));
        QVERIFY(!store().Add(entry("alice", "1")));
        QVERIFY(!store().Find("alice", "1"));
        QVERIFY(!store().MarkPlayed("alice", "1"));
        QVERIFY(!store().Remove("alice", "1"));
    }

    void newFileHoldsDeclarationAndOneRecord()
    {
        // Opening a path that does not exist succeeds with an empty history.
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 0);
        QVERIFY2(!QFile::exists(m_path), "the file is created by the first save");

        RecordEntry e;
        // Checks the defaults that entry() and record() depend on.
        QCOMPARE(e.type, 3);
        QCOMPARE(e.isNew, true);
        e.name = "alice.smith";
        e.time = "1357831812";
        e.file = "/home/u/Documents/Tallowin Skype Recorder/alice.smith_2013-01-10_16-30-12.mp3";
        e.type = 2;
        e.duration = 95;
        QVERIFY(store().Add(e));

        // Shows the child order name, time, file, type, duration, new, note, with the note written
        // as an empty element.
        QCOMPARE(saved(), declaration + "<corvane><list><rec20130110153148><name>alice.smith</name>"
                                        "<time>1357831812</time><file>/home/u/Documents/Tallowin Skype Recorder/"
                                        "alice.smith_2013-01-10_16-30-12.mp3</file><type>2</type>"
                                        "<duration>95</duration><new>true</new><note/></rec20130110153148>"
                                        "</list></corvane>");
        // The first save leaves only the file itself, with no temporary file beside it.
        QCOMPARE(folderEntries(), QStringList{"record.xml"});
    }

    // Each row gives a name, a note, and the bytes the note must appear as in the file.
    void fieldsSurviveTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("stored");

        // The CR LF pair is stored as the marker text given in the row and comes back as CR LF,
        // since the entry read back compares equal.
        QTest::newRow("CR LF becomes the word") << "echo123"
                                                << "a\r\nb" << QByteArray("<note>aalineddb</note>");
        // A lone LF is stored unchanged.
        QTest::newRow("lone LF kept") << "echo123"
                                      << "a\nb" << QByteArray("<note>a\nb</note>");
        // The writer escapes markup characters, and a name holding them also comes back whole.
        QTest::newRow("markup characters") << "a<b>&c"
                                           << "x & <y>" << QByteArray("<note>x &amp; &lt;y&gt;</note>");
        // UTF-8 text passes through, and the CR LF inside it is still replaced.
        QTest::newRow("not ASCII") << QString::fromUtf8("zoë,日本") << QString::fromUtf8("ça\r\nva")
                                   << QByteArray("<note>\xc3\xa7"
                                                 "aalineddva</note>");
    }

    void fieldsSurviveTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, note);
        QFETCH(QByteArray, stored);

        RecordEntry e = entry(name, "1367672829");
        e.note = note;
        e.type = 1;
        // 172800 seconds, a duration well past one day, must round-trip.
        e.duration = 86400 * 2;
        e.isNew = false;
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(e));
        QVERIFY2(saved().contains(stored), saved().constData());

        // Dropping the in-memory state makes the next Open read the file back from disk.
        RecordStore::DestroyInstance();
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 1);
        RecordEntry read;
        QVERIFY(store().GetAt(0, read));
        QCOMPARE(read, e);
    }

    void handEditedRecordsRead_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QByteArray>("savedAgain");

        const QByteArray head = "<rec1><name>bob</name><time>7</time><file>/f.mp3</file>";
        // A value the reader accepts is left as written, letter case included, as long as nothing
        // rewrites it.
        QTest::newRow("TRUE") << head + "<type>1</type><duration>5</duration><new>TRUE</new><note/></rec1>" << 1 << true
                              << 5 << head + "<type>1</type><duration>5</duration><new>TRUE</new><note/></rec1>";
        QTest::newRow("False") << head + "<type>2</type><duration>5</duration><new>False</new><note/></rec1>" << 2
                               << false << 5
                               << head + "<type>2</type><duration>5</duration><new>False</new><note/></rec1>";
        // Text other than true or false reads as false, and the next save writes "false" in its
        // place.
        QTest::newRow("yes is rewritten false")
            << head + "<type>2</type><duration>5</duration><new>yes</new><note/></rec1>" << 2 << false << 5
            << head + "<type>2</type><duration>5</duration><new>false</new><note/></rec1>";
        // An empty type reads as 0 and is saved as 0.
        QTest::newRow("empty type reads 0")
            << head + "<type/><duration>5</duration><new>true</new><note/></rec1>" << 0 << true << 5
            << head + "<type>0</type><duration>5</duration><new>true</new><note/></rec1>";
        // The leading digits of "2x" give 2, "abc" gives 0, and both texts stay as written; only
        // the missing note is added.
        QTest::newRow("junk after digits")
            << head + "<type>2x</type><duration>abc</duration><new>true</new></rec1>" << 2 << true << 0
            << head + "<type>2x</type><duration>abc</duration><new>true</new><note/></rec1>";
        // Missing elements are added in the order the reader looks for them: file, type, new,
        // duration, note. A missing new flag reads as false.
        QTest::newRow("missing elements added in reading order")
            << QByteArray("<rec1><name>bob</name><time>7</time></rec1>") << 0 << false << 0
            << QByteArray("<rec1><name>bob</name><time>7</time><file/><type>0</type><new>false</new>"
                          "<duration>0</duration><note/></rec1>");
        // The indentation is whitespace-only text, so it is not written back.
        QTest::newRow("indented file") << "\n  " + head +
                                              "\n    <type>1</type>\n    <duration>5</duration>\n    "
                                              "<new>true</new>\n    <note/>\n  </rec1>\n"
                                       << 1 << true << 5
                                       << head + "<type>1</type><duration>5</duration><new>true</new><note/></rec1>";
    }

    void handEditedRecordsRead()
    {
        QFETCH(QByteArray, written);
        QFETCH(int, type);
        QFETCH(bool, isNew);
        QFETCH(int, duration);
        QFETCH(QByteArray, savedAgain);

        // The declaration has no encoding, and the later save keeps it just as it is.
        QVERIFY(writeFile(m_path, "<?xml version=\"1.0\"?>\n<corvane>\n<list>" + written + "</list>\n</corvane>\n"));
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 1);
        RecordEntry read;
        QVERIFY(store().GetAt(0, read));
        QCOMPARE(read.name, "bob");
        QCOMPARE(read.type, type);
        QCOMPARE(read.isNew, isNew);
        QCOMPARE(read.duration, duration);

        // Reading changes nothing on disk; the next save writes what reading repaired, and
        // keeps the file's own declaration.
        QVERIFY(store().Add(entry("carol", "8")));
        // The repaired record comes first, followed by carol's new record.
        QCOMPARE(saved(), "<?xml version=\"1.0\"?><corvane><list>" + savedAgain +
                              record("rec20130110153148", "carol", "8") + "</list></corvane>");
    }

    // Each row is looked up against the two records stored as "Echo123" and "écho123" at the same
    // time.
    void duplicatesAreRefusedIgnoringCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("time");

        QTest::newRow("same") << "Echo123"
                              << "1367672829";
        QTest::newRow("other case") << "ECHO123"
                                    << "1367672829";
        // Matches the second stored record, "écho123", so case is ignored beyond ASCII too; É and
        // E stay different letters.
        QTest::newRow("other case, not ASCII") << QString::fromUtf8("ÉCHO123") << "1367672829";
    }

    void duplicatesAreRefusedIgnoringCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, time);

        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("Echo123", "1367672829")));
        // Accepted, because é differs from e even when case is ignored.
        QVERIFY(store().Add(entry(QString::fromUtf8("écho123"), "1367672829")));
        // A snapshot to prove that a refused Add writes nothing.
        const QByteArray before = saved();

        QVERIFY(store().Find(name, time));
        // The same name, ignoring case, at the same time is a duplicate.
        QVERIFY(!store().Add(entry(name, time)));
        QCOMPARE(store().Count(), 2);
        QCOMPARE(saved(), before);
        // The key is the name together with the time, so the same name at another time is
        // accepted.
        QVERIFY(store().Add(entry(name, "1367672830")));
        QCOMPARE(store().Count(), 3);
    }

    // A record is found by its file exactly; a record without a file element names none, and
    // looking does not add one.
    void recordsAreFoundByTheirFile()
    {
        // recA has no file element, and a comment comes before it in the list.
        QVERIFY(writeFile(m_path, declaration + "<corvane><list><!-- kept --><recA><name>x</name></recA>" +
                                      record("recB", "alice", "1") + "</list></corvane>"));
        QVERIFY(store().Open(m_path));
        QVERIFY(store().HoldsFile("/Rec/alice.mp3"));
        // Paths are compared in full and with case.
        QVERIFY(!store().HoldsFile("/Rec/ALICE.mp3"));
        QVERIFY(!store().HoldsFile("/Rec/alice"));
        // An empty path does not match recA's missing file.
        QVERIFY(!store().HoldsFile(QString()));
        QVERIFY(store().Add(entry("bob", "2")));
        QVERIFY(!readFile(m_path).contains("<recA><name>x</name><file"));
    }

    void aCommentInTheListIsPassedOver()
    {
        QVERIFY(writeFile(m_path, "<corvane><list>" + record("rec1", "alice", "1") + "<!-- kept by hand -->" +
                                      record("rec2", "bob", "2") + "</list></corvane>"));
        QVERIFY(store().Open(m_path));
        // Count counts every child of the list, the comment included: two records and one comment
        // make 3.
        QCOMPARE(store().Count(), 3);
        RecordEntry read;
        QVERIFY(store().GetAt(0, read));
        QCOMPARE(read.name, "alice");
        // Index 1 is the comment, so GetAt fails there rather than skipping ahead to bob.
        QVERIFY(!store().GetAt(1, read));
        QVERIFY(store().GetAt(2, read));
        QCOMPARE(read.name, "bob");
        QVERIFY(!store().GetAt(3, read));
        // Indexes past the end or below zero are refused.
        QVERIFY(!store().GetAt(-1, read));

        // The records behind the comment can still be found, played and removed.
        QVERIFY(store().MarkPlayed("bob", "2"));
        // bob, who sits after the comment, still counts as a duplicate.
        QVERIFY(!store().Add(entry("bob", "2")));
        QVERIFY(store().Remove("alice", "1"));
        // The comment stays in place, alice's record goes, and bob's flag turns false; no
        // declaration is added because the file had none.
        QCOMPARE(saved(), "<corvane><list><!-- kept by hand -->" + record("rec2", "bob", "2").replace("true", "false") +
                              "</list></corvane>");
    }

    void removingTheOnlyRecordLeavesAnEmptyList()
    {
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("alice", "1")));
        // The time must match as well as the name.
        QVERIFY(!store().Remove("alice", "2"));
        // Removal ignores the case of the name.
        QVERIFY(store().Remove("ALICE", "1"));
        QCOMPARE(store().Count(), 0);
        // An emptied list is written self-closed.
        QCOMPARE(saved(), declaration + "<corvane><list/></corvane>");
        // Removing the same record again fails.
        QVERIFY(!store().Remove("alice", "1"));
    }

    void markPlayedClearsTheNewFlag()
    {
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("alice", "1")));
        QVERIFY(store().Add(entry("bob", "2")));
        QVERIFY(!store().MarkPlayed("carol", "1"));
        // MarkPlayed also ignores case; only bob's flag changes.
        QVERIFY(store().MarkPlayed("Bob", "2"));

        RecordStore::DestroyInstance();
        QVERIFY(store().Open(m_path));
        RecordEntry read;
        QVERIFY(store().GetAt(0, read));
        QCOMPARE(read.isNew, true);
        QVERIFY(store().GetAt(1, read));
        QCOMPARE(read.isNew, false);
    }

    // Both records get the same element name because the clock is fixed. They stay two records and
    // read back in file order, so the element name is not used as a key.
    void twoRecordsInTheSameSecondStayTwo()
    {
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("alice", "1")));
        QVERIFY(store().Add(entry("bob", "2")));
        QCOMPARE(saved(), declaration + "<corvane><list>" + record("rec20130110153148", "alice", "1") +
                              record("rec20130110153148", "bob", "2") + "</list></corvane>");
        RecordStore::DestroyInstance();
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 2);
        RecordEntry first, second;
        QVERIFY(store().GetAt(0, first));
        QVERIFY(store().GetAt(1, second));
        QCOMPARE(first.name, "alice");
        QCOMPARE(second.name, "bob");
    }

    void anUnreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");

        // Cut off in the middle of an element.
        QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?><corvane><list>") +
                                          record("rec1", "alice", "1") + "<rec2><name>bo";
        QTest::newRow("mismatched tags") << QByteArray("<corvane><list></corvane>");
        // The explicit length keeps the bytes after the zero, where a C string would end.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe garbage", 13);
        // An empty file also counts as unreadable.
        QTest::newRow("empty") << QByteArray();
    }

    void anUnreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);

        // A file kept aside earlier in the same second is not replaced either.
        const QString earlier = m_path + ".corrupt-20130110153148";
        QVERIFY(writeFile(earlier, "earlier"));
        QVERIFY(writeFile(m_path, content));

        // Open fails, yet the store stays usable with an empty history.
        QVERIFY(!store().Open(m_path));
        QCOMPARE(store().Count(), 0);
        // "-2" is appended because the plain name already exists.
        QCOMPARE(store().setAsideFile(), earlier + "-2");
        // The set-aside file holds the unreadable bytes unchanged.
        QCOMPARE(readFile(store().setAsideFile()), content);
        QCOMPARE(readFile(earlier), QByteArray("earlier"));

        QVERIFY(store().Add(entry("bob", "2")));
        // The next save starts a new file, without a declaration, in place of the unreadable one.
        QCOMPARE(saved(), "<corvane><list>" + record("rec20130110153148", "bob", "2") + "</list></corvane>");
        QCOMPARE(readFile(store().setAsideFile()), content);
    }

    void anInterruptedSaveLeavesTheOldFileWhole()
    {
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("alice", "1")));
        const QByteArray written = saved();
        // What a crash between writing the new file and renaming it leaves behind.
        QVERIFY(writeFile(m_path + ".pZ3xQa", written.left(written.size() / 2)));

        RecordStore::DestroyInstance();
        // Open reads only record.xml and ignores the leftover.
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 1);
        QVERIFY(store().Add(entry("bob", "2")));
        RecordStore::DestroyInstance();
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 2);
        // Nothing is set aside, because record.xml itself was whole.
        QVERIFY(store().setAsideFile().isEmpty());
    }

    void aFailedSaveKeepsTheOldFileAndTheChange()
    {
        QVERIFY(store().Open(m_path));
        QVERIFY(store().Add(entry("alice", "1")));
        const QByteArray before = saved();
        {
            // The limit is only 20 bytes above the current size, and bob's record is far longer,
            // so every save fails while this object lives.
            FileSizeLimit diskFull(static_cast<rlim_t>(before.size() + 20));
            QVERIFY(store().Add(entry("bob", "2")));
            // After a failed write, IsSaved is false and the change stays in memory.
            QVERIFY(!store().IsSaved());
            // Changes are still accepted while saves fail.
            QVERIFY(store().MarkPlayed("alice", "1"));
            QCOMPARE(saved(), before);
            // A failed save leaves no partial temporary file behind.
            QCOMPARE(folderEntries(), QStringList{"record.xml"});
        }
        // Once the limit is gone, the next save writes everything pending: bob, alice's played
        // flag and carol.
        QVERIFY(store().Add(entry("carol", "3")));
        QVERIFY(store().IsSaved());

        RecordStore::DestroyInstance();
        QVERIFY(store().Open(m_path));
        QCOMPARE(store().Count(), 3);
        RecordEntry read;
        QVERIFY(store().GetAt(0, read));
        // alice's played flag, set while saves were failing, reached the disk.
        QCOMPARE(read.isNew, false);
        QVERIFY(store().GetAt(1, read));
        QCOMPARE(read.name, "bob");
    }

    void aVanishedFolderKeepsTheChangeUntilItIsBack()
    {
        const QString folder = m_dir->filePath("Tallowin");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/record.xml";
        QVERIFY(store().Open(path));
        // The folder disappears after Open.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(store().Add(entry("alice", "1")));
        // The save fails without creating the file or recreating the folder.
        store().Flush();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!store().IsSaved());

        // Once the folder is back, the next save writes both records.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(store().Add(entry("bob", "2")));
        QVERIFY(store().IsSaved());
        RecordStore::DestroyInstance();
        QVERIFY(store().Open(path));
        QCOMPARE(store().Count(), 2);
    }

    // A save after changes that cancel out writes the file exactly as a save of the whole
    // document would, whatever the file held around and between the records.
    void anUnchangedHistoryIsWrittenBackAsItWas_data()
    {
        QTest::addColumn<QByteArray>("file");

        const QByteArray a = record("rec20130110153148", "alice", "1");
        // Uses a different element name, so the layout check does not depend on the names being
        // equal.
        const QByteArray b = record("rec20130110153149", "bob", "2");
        QTest::newRow("written by the program") << declaration + "<corvane><list>" + a + b + "</list></corvane>";
        QTest::newRow("indented by hand")
            << "<?xml version=\"1.0\"?>\n<corvane>\n  <list>\n    " + a + "\n    " + b + "\n  </list>\n</corvane>\n";
        QTest::newRow("comment, text and instruction in the list")
            << "<corvane><list><!-- mine -->" + a + "loose text<?tool run?>" + b + "<![CDATA[x<y]]></list></corvane>";
        // Covers a ">" inside a quoted attribute, a second list, and elements before and after the
        // lists.
        QTest::newRow("attributes and other elements")
            << QByteArray("<corvane v=\"2 > 1\"><head a='x'/><list kind=\"calls\">") + a + "</list><list>" + b +
                   "</list><tail/></corvane>";
        QTest::newRow("markup and other letters in fields")
            << QByteArray("<corvane><list><rec1><name>a&amp;b &#233;\xc3\xa9</name><time>1</time><file>/f &lt;1&gt;.mp3"
                          "</file><type>1</type><duration>2</duration><new>TRUE</new><note><![CDATA[a<b]]></note>"
                          "</rec1></list></corvane>");
        QTest::newRow("empty list") << declaration + "<corvane><list/></corvane>";
        // pugixml writes an empty list self-closed, so the store must do the same here.
        QTest::newRow("empty list written open") << QByteArray("<corvane><list></list></corvane>");
        // The mark is not written back, matching wholeDocumentSave.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + declaration + "<corvane><list>" + a + "</list></corvane>";
        QTest::newRow("document type") << "<!DOCTYPE corvane><corvane><list>" + a + "</list></corvane>";
        // With no list in the file, the expected bytes gain an empty one, as the store adds.
        QTest::newRow("no list") << QByteArray("<corvane><other/></corvane>");
    }

    void anUnchangedHistoryIsWrittenBackAsItWas()
    {
        QFETCH(QByteArray, file);

        QVERIFY(writeFile(m_path, file));
        QVERIFY(store().Open(m_path));
        // The add and the remove cancel out, but still cause a save.
        QVERIFY(store().Add(entry("zed", "99")));
        QVERIFY(store().Remove("zed", "99"));
        QCOMPARE(saved(), wholeDocumentSave(file));
    }

    // Changes made while the saver is held up pile up; once it goes on, the file is written in
    // the order of the changes and ends up holding the last one.
    void savesStayInOrderWhileTheSaverIsHeldUp()
    {
        // entered tells the test the writer has started; release lets the writer go on.
        QSemaphore entered;
        QSemaphore release;
        QList<int> written;
        std::mutex writtenLock;
        QVERIFY(store().Open(m_path));
        // The writer replaces the disk write and records how many records each write held; the
        // writes run outside the test's thread, hence the lock.
        store().setSaveWriter([&](const QString& path, const RecordSaver::Pieces& pieces) {
            entered.release();
            release.acquire();
            QByteArray bytes;
            for (QByteArrayView piece : pieces)
                bytes.append(piece);
            {
                std::lock_guard lock(writtenLock);
                written.append(recordsIn(bytes));
            }
            return writeFile(path, bytes);
        });
        QVERIFY(store().Add(entry("caller1", "1")));
        // The saver is now held in the middle of writing the first change.
        QVERIFY(entered.tryAcquire(1, 60000));
        for (int i = 2; i <= 20; ++i)
            QVERIFY(store().Add(entry("caller" + QString::number(i), QString::number(i))));
        QVERIFY(store().MarkPlayed("caller20", "20"));
        // Enough permits that no later write blocks.
        release.release(1000);
        store().Flush();

        std::lock_guard lock(writtenLock);
        // Exactly two writes: the first with one record, then a single write holding all twenty.
        // Changes made while the saver was held are merged, not written one by one.
        QCOMPARE(written, (QList<int>{1, 20}));
        // The last change, the played flag, is in the final file.
        QVERIFY(saved().endsWith(record("rec20130110153148", "caller20", "20").replace("true", "false") +
                                 "</list></corvane>"));
    }

    // Whoever waits for a change to be on disk hears of it only once the saver wrote it, and
    // hears whether it got there.
    void aSaveIsReportedOnceWritten_data()
    {
        QTest::addColumn<bool>("writes");
        QTest::newRow("written") << true;
        QTest::newRow("write fails") << false;
    }

    void aSaveIsReportedOnceWritten()
    {
        QFETCH(bool, writes);
        QSemaphore entered;
        QSemaphore release;
        QVERIFY(store().Open(m_path));
        store().setSaveWriter([&](const QString& path, const RecordSaver::Pieces& pieces) {
            entered.release();
            release.acquire();
            // When writes is false, failure is reported without writing anything.
            return writes && WriteWholeFile(path, pieces);
        });
        QVERIFY(store().Add(entry("caller1", "1")));
        QVERIFY(entered.tryAcquire(1, 60000));
        // This change is still pending while the first write is held.
        QVERIFY(store().Add(entry("caller2", "2")));
        std::atomic<int> answers{0};
        // Starts at the opposite of the expected value, so a callback that never sets it fails the
        // comparison.
        std::atomic<bool> answer{!writes};
        store().WhenSaved([&](bool saved) {
            answer = saved;
            ++answers;
        });
        // The callback is not called while a save is pending.
        QCOMPARE(answers.load(), 0);
        release.release(1000);
        // Spins the event loop until the answer arrives, whichever thread delivers it; the atomics
        // make that safe.
        QTRY_COMPARE(answers.load(), 1);
        QCOMPARE(answer.load(), writes);
        if (writes)
            QCOMPARE(recordsIn(readFile(m_path)), 2);
        // With nothing pending the answer comes at once.
        store().WhenSaved([&](bool saved) {
            answer = saved;
            ++answers;
        });
        // Called before WhenSaved returns, since nothing is pending.
        QCOMPARE(answers.load(), 2);
        QCOMPARE(answer.load(), writes);
    }

    // The store's end waits for the saver: the last change is on disk before the program goes.
    void theLastChangeReachesTheDiskAtTheEnd()
    {
        QVERIFY(store().Open(m_path));
        // A slow writer, so saves are still pending when the store is destroyed.
        store().setSaveWriter([](const QString& path, const RecordSaver::Pieces& pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return WriteWholeFile(path, pieces);
        });
        for (int i = 1; i <= 5; ++i)
            QVERIFY(store().Add(entry("caller" + QString::number(i), QString::number(i))));
        QVERIFY(store().Remove("caller1", "1"));
        RecordStore::DestroyInstance();
        // Five added minus one removed leaves 4 records, so DestroyInstance waited for the last
        // save.
        QCOMPARE(recordsIn(readFile(m_path)), 4);
    }

    // A program killed at any moment of its saves leaves a whole file: the one before or after.
    void aKillDuringASaveLeavesAWholeFile_data()
    {
        QTest::addColumn<int>("afterMs");
        // Kills the child at several points, from before its first save to well into its saves.
        for (int ms : {0, 3, 10, 40, 120})
            QTest::newRow(qPrintable(QString::number(ms) + " ms")) << ms;
    }

    void aKillDuringASaveLeavesAWholeFile()
    {
        QFETCH(int, afterMs);

        // 20000 records make each save slow enough for a kill to land in the middle of one; all
        // share one element name.
        QByteArray many = declaration + "<corvane><list>";
        for (int i = 0; i < 20000; ++i)
            many += record("rec1", "caller" + QByteArray::number(i), QByteArray::number(i));
        QVERIFY(writeFile(m_path, many + "</list></corvane>"));
        const pid_t child = fork();
        // The child runs its own copy of the store and loops forever, so it only ends when it is
        // killed.
        if (child == 0) {
            // The child saves and saves, until it is killed.
            RecordStore& saving = RecordStore::Instance();
            saving.Open(m_path);
            for (int i = 0;; ++i)
                saving.Add(entry("late" + QString::number(i), QString::number(i)));
        }
        QVERIFY(child > 0);
        QTest::qWait(afterMs);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        // Reaps the child so it is gone before the file is read.
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A partly written file would fail to parse and give -1; the old file or any later one
        // holds at least 20000 records.
        QVERIFY(recordsIn(readFile(m_path)) >= 20000);
        QVERIFY(store().Open(m_path));
        // The file opened cleanly, so nothing was set aside.
        QVERIFY(store().setAsideFile().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
