/*
 * Checks ContactRules two ways: a data table of rule text, call partners and the rectype setting
 * against the decision that parse() followed by decide() returns, and round trips of the rule text
 * through setRule(), toText() and the CGeneralProfile settings file. Rules are plain text with one
 * "handle=word" line each. The profile singleton is destroyed after every test function, so each
 * one starts from a fresh instance.
 */
#include "recording/ContactRules.h"
#include "settings/CGeneralProfile.h"
#include "support/TestEnvironment.h"

#include <QTest>

using Rule = ContactRules::Rule;
using Decision = ContactRules::Decision;

// These declarations let the two enums serve as QTest data columns and as values read by QFETCH.
Q_DECLARE_METATYPE(ContactRules::Decision)
Q_DECLARE_METATYPE(ContactRules::Rule)

// The per-contact recording rules: how a call's partners decide, and how the rules survive the
// settings store, odd handles and lines the program does not understand.
class TestContactRules : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, so settings loaded or changed in one test never reach the
    // next.
    void cleanup() { CGeneralProfile::DestroyInstance(); }

    void decision_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("partners");
        QTest::addColumn<bool>("rectype");
        QTest::addColumn<Decision>("decision");

        // One handle for each rule word: "al" always, "ne" never, "as" ask.
        const QString mixed = QStringLiteral("al=always\nne=never\nas=ask");
        // With no rules, or no partner that has one, the decision follows rectype: on records, off
        // skips.
        QTest::newRow("no rules, rectype on") << QString() << QStringList{"al"} << true << Decision::Record;
        QTest::newRow("no rules, rectype off") << QString() << QStringList{"al"} << false << Decision::Skip;
        QTest::newRow("no partner known, rectype on") << mixed << QStringList{} << true << Decision::Record;
        QTest::newRow("no partner known, rectype off") << mixed << QStringList{} << false << Decision::Skip;
        QTest::newRow("always, rectype off") << mixed << QStringList{"al"} << false << Decision::Record;
        QTest::newRow("always, rectype on") << mixed << QStringList{"al"} << true << Decision::Record;
        QTest::newRow("never, rectype on") << mixed << QStringList{"ne"} << true << Decision::Skip;
        QTest::newRow("never, rectype off") << mixed << QStringList{"ne"} << false << Decision::Skip;
        QTest::newRow("ask, rectype on") << mixed << QStringList{"as"} << true << Decision::Ask;
        QTest::newRow("ask, rectype off") << mixed << QStringList{"as"} << false << Decision::Ask;
        QTest::newRow("no rule for the partner, on") << mixed << QStringList{"zoe"} << true << Decision::Record;
        QTest::newRow("no rule for the partner, off") << mixed << QStringList{"zoe"} << false << Decision::Skip;
        // Handles match regardless of case: "NE" finds the rule written for "ne".
        QTest::newRow("handle case ignored") << mixed << QStringList{"NE"} << true << Decision::Skip;
        QTest::newRow("several: one always, rectype off")
            << mixed << QStringList{"zoe", "al"} << false << Decision::Record;
        // Among several partners the expected order is never, then always, then ask, then no rule.
        // For example, {"as","al"} with rectype off records because always beats ask.
        QTest::newRow("several: never wins over always") << mixed << QStringList{"al", "ne"} << true << Decision::Skip;
        QTest::newRow("several: never wins over ask") << mixed << QStringList{"as", "ne"} << true << Decision::Skip;
        QTest::newRow("several: always beats ask") << mixed << QStringList{"as", "al"} << false << Decision::Record;
        QTest::newRow("several: ask beats no rule, rectype off")
            << mixed << QStringList{"zoe", "as"} << false << Decision::Ask;
        QTest::newRow("several: ask beats no rule, rectype on")
            << mixed << QStringList{"zoe", "as"} << true << Decision::Ask;
        QTest::newRow("several, no rules, rectype off")
            << mixed << QStringList{"zoe", "max"} << false << Decision::Skip;
        // Only always, never and ask are rule words; anything else leaves the handle to rectype.
        QTest::newRow("unknown word is no rule")
            << QStringLiteral("al=sometimes") << QStringList{"al"} << false << Decision::Skip;
        // When a handle has two lines, the first one decides.
        QTest::newRow("first line of a handle counts")
            << QStringLiteral("al=never\nal=always") << QStringList{"al"} << true << Decision::Skip;
        // Blanks around handle and word, a trailing carriage return and an upper-case word still
        // read as a rule.
        QTest::newRow("blanks and upper-case word")
            << QStringLiteral("  al = ALWAYS \r") << QStringList{"al"} << false << Decision::Record;
        QTest::newRow("phone number") << QStringLiteral("+4930123=never") << QStringList{"+4930123"} << true
                                      << Decision::Skip;
    }

    void decision()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, partners);
        QFETCH(bool, rectype);
        QFETCH(Decision, decision);
        // Each row checks parse and decide together.
        QCOMPARE(ContactRules::parse(rules).decide(partners, rectype), decision);
    }

    // Lines the program does not understand are no rule, and stay where they were when a rule
    // is changed.
    void unreadableLinesAreKeptInPlace()
    {
        // Besides two readable rules, this text holds lines expected to be no rule: a second "=",
        // an empty handle, an unknown word, no "=" at all, and a handle with a blank.
        const QString stored = QStringLiteral("a=b=never\nalice=always\n=ask\nbob=perhaps\njust text\nhas blank=ask\n"
                                              "live:carol.1=ask");
        ContactRules rules = ContactRules::parse(stored);
        // handles() lists only the readable lines, in stored order. Unreadable handles such as
        // "bob" and "a" get Follow.
        QCOMPARE(rules.handles(), (QStringList{"alice", "live:carol.1"}));
        QCOMPARE(rules.ruleFor("bob"), Rule::Follow);
        QCOMPARE(rules.ruleFor("a"), Rule::Follow);
        // Rules left unchanged give back the stored text character for character.
        QCOMPARE(rules.toText(), stored);

        // Alice's line is rewritten where it stands, setting Follow drops carol's line, and a
        // handle with no line goes at the end.
        rules.setRule("alice", Rule::Never);
        rules.setRule("live:carol.1", Rule::Follow);
        rules.setRule("+15551234", Rule::Ask);
        QCOMPARE(rules.toText(), QStringLiteral("a=b=never\nalice=never\n=ask\nbob=perhaps\njust text\n"
                                                "has blank=ask\n+15551234=ask"));
    }

    void setRuleReplacesEveryLineOfTheHandle()
    {
        ContactRules rules = ContactRules::parse("al=never\nbo=ask\nAL=always");
        // Both "al" lines count as one handle, so one line remains, in the first one's place.
        rules.setRule("Al", Rule::Ask);
        QCOMPARE(rules.toText(), QStringLiteral("al=ask\nbo=ask"));
        QCOMPARE(rules.ruleFor("AL"), Rule::Ask);
        rules.setRule("a=b", Rule::Always); // not a handle a line can hold
        // Neither an empty handle nor one containing "=" changes the text.
        rules.setRule("", Rule::Always);
        QCOMPARE(rules.toText(), QStringLiteral("al=ask\nbo=ask"));
    }

    // Through the settings file and a restart, with handles of every kind Skype uses.
    void rulesSurviveTheSettingsStore()
    {
        TestEnvironment env;
        QVERIFY(env.isValid());
        // The profile is created anew after the test environment exists.
        CGeneralProfile::DestroyInstance();
        ContactRules rules;
        rules.setRule("live:.cid.5f3a", Rule::Always);
        rules.setRule("+4930123456", Rule::Never);
        rules.setRule("guest:zoë+x", Rule::Ask);
        rules.setRule("echo123", Rule::Always);
        // Two lines that parse reads as no rule are appended, to show they pass through saving
        // unchanged.
        const QString text = rules.toText() + QStringLiteral("\nmallory==never\n\"quoted\"=ask;x");
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.contactrules = text;
        profile.setModified();
        profile.Save();

        // Destroying and loading again stands for a restart, so the text must come back from the
        // file.
        CGeneralProfile::DestroyInstance();
        CGeneralProfile& again = CGeneralProfile::Instance();
        again.Load();
        QCOMPARE(again.contactrules, text);
        const ContactRules read = ContactRules::parse(again.contactrules);
        QCOMPARE(read.handles(), (QStringList{"live:.cid.5f3a", "+4930123456", "guest:zoë+x", "echo123"}));
        QCOMPARE(read.ruleFor("live:.cid.5f3a"), Rule::Always);
        QCOMPARE(read.ruleFor("+4930123456"), Rule::Never);
        QCOMPARE(read.ruleFor("guest:zoë+x"), Rule::Ask);
        // decideForCall takes the rules from the profile. A never partner beside an always partner
        // gives Skip, as in the table.
        QCOMPARE(ContactRules::decideForCall({"+4930123456", "echo123"}, again), Decision::Skip);
    }
};

QTEST_GUILESS_MAIN(TestContactRules)
#include "tst_contactrules.moc"
