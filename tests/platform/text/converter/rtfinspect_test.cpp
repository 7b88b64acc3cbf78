// SPDX-License-Identifier: GPL-3.0-or-later
// rtf-inspect as a program: its JSON, its --write round trip, and its failures.

#include "tests/support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Runs the rtf-inspect executable as a separate process and checks it from outside, by exit code,
// standard output and standard error. The inspect helper starts the program, inspectJson parses
// what it prints, and runAt picks a run's attributes out of that JSON by text position. The tests
// compare a small sample note with known values, write documents out and inspect them again, and
// feed in input that has to be refused. The fixture writes the sample into a fresh temporary
// directory before each test, so written output does not carry over.
struct Result {
    // Stays -1 when the program did not start, crashed or ran too long, which fails both the
    // checks for 0 and those for a positive code.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for the program to end and only then collects its output. A failed start also makes
// waitForFinished return false, so it ends in the same default result as a crash or a run past 30
// seconds.
Result inspect(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RTF_INSPECT_PATH), arguments);
    Result r;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. On bad
// output the caller goes on with an empty object, and its own checks fail too.
QJsonObject inspectJson(const QString &path)
{
    const Result r = inspect({path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return json.object();
}

// The first run holding `index`.
QJsonObject runAt(const QJsonObject &json, qint64 index)
{
    for (const QJsonValue &run : json.value(u"runs").toArray()) {
        const qint64 location = run[u"location"].toInteger();
        // The end is exclusive: a run at 6 with length 4 holds 6 to 9, and 10 belongs to the next
        // one.
        if (index >= location && index < location + run[u"length"].toInteger())
            return run[u"attributes"].toObject();
    }
    // Also reached for index -1, which indexOf gives for a word that is not in the text; the
    // caller then compares against empty attributes.
    return {};
}

// The tests below depend on these exact values. Lengths are in twips, 20 to a point, and the font
// size is in half-points. The backslash at the end of the "red" line is the paragraph break that
// shows up as a newline in the text.
const char note[] = R"({\rtf1\ansi\ansicpg1252\cocoartf2822
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset0 Menlo-Regular;}
{\colortbl;\red255\green255\blue255;\red255\green0\blue0;}
{\*\expandedcolortbl;;\csgenericrgb\c100000\c0\c0;}
{\info
{\doccomm \{"windowSize":"\{250, 337\}"\}}}\paperw11900\paperh16840\margl1440\margr1440\vieww11520\viewh8400\viewkind0
\pard\tx720\pardirnatural\partightenfactor0

\f0\fs24 \cf0 Plain \b bold\b0  \cf2 red\cf0 \
\f1 mono \uc0\u233 })";

class RtfInspectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // in a directory that was not made.
        ASSERT_TRUE(m_dir.isValid());
        m_note = m_dir.filePath(QStringLiteral("note.rtf"));
        skptest::writeFile(m_note, QByteArray(note));
    }

    QTemporaryDir m_dir;
    QString m_note;
};

} // namespace

TEST_F(RtfInspectTest, PrintsTextRunsAndDocumentAttributes)
{
    const QJsonObject json = inspectJson(m_note);
    const QString text = json.value(u"text").toString();
    // Fatal because the checks below find their runs by searching this text.
    ASSERT_EQ(text, QStringLiteral("Plain bold red\nmono \u00e9"));

    const QJsonObject plain = runAt(json, 0);
    EXPECT_EQ(plain[u"font"][u"name"].toString(), QStringLiteral("Helvetica"));
    // \fs24 counts half-points, so 24 becomes 12.
    EXPECT_EQ(plain[u"font"][u"size"].toDouble(), 12);
    EXPECT_FALSE(plain[u"font"][u"bold"].toBool());
    EXPECT_TRUE(runAt(json, text.indexOf(u"bold"))[u"font"][u"bold"].toBool());
    const QJsonObject red = runAt(json, text.indexOf(u"red"))[u"foregroundColor"].toObject();
    EXPECT_EQ(red[u"space"].toString(), QStringLiteral("genericRGB"));
    // \cf2 selects the third colour entry, as the empty first one is number 0. Its expanded form
    // \c100000\c0\c0 gives 1, 0, 0.
    EXPECT_EQ(red[u"components"].toArray(), (QJsonArray{1, 0, 0, 1}));
    EXPECT_EQ(runAt(json, text.indexOf(u"mono"))[u"font"][u"name"].toString(), QStringLiteral("Menlo-Regular"));
    EXPECT_EQ(plain[u"paragraphStyle"][u"tabStops"].toArray().size(), 1);

    // Runs cover the text once, in order.
    qint64 next = 0;
    for (const QJsonValue &run : json.value(u"runs").toArray()) {
        // Each run must start where the one before it ended, so a gap or an overlap fails here;
        // the check after the loop catches a tail that no run covers.
        EXPECT_EQ(run[u"location"].toInteger(), next);
        next += run[u"length"].toInteger();
    }
    EXPECT_EQ(next, text.size());

    const QJsonObject document = json.value(u"documentAttributes").toObject();
    EXPECT_EQ(document[u"documentType"].toString(), QStringLiteral("RTF"));
    // The backslashes that escape the braces in the RTF source must be gone from the comment.
    EXPECT_EQ(document[u"comment"].toString(), QStringLiteral(R"({"windowSize":"{250, 337}"})"));
    // 11520 and 8400 twips divided by 20 give 576 and 420; the paper width below is 11900 / 20 =
    // 595.
    EXPECT_EQ(document[u"viewSize"].toObject(),
              (QJsonObject{{QStringLiteral("width"), 576}, {QStringLiteral("height"), 420}}));
    EXPECT_EQ(document[u"paperSize"][u"width"].toDouble(), 595);
}

TEST_F(RtfInspectTest, WrittenFilesReadBackTheSame)
{
    QStringList inputs{m_note};
    // Without the Subdirectories flag the iterator stays at the top level, so a package is one
    // input and the TXT.rtf inside it is not listed separately.
    QDirIterator fixtures(skptest::fixturePath(QStringLiteral("text")),
                          {QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")},
                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (fixtures.hasNext())
        inputs.append(fixtures.next());
    // The list already holds the sample note, so more than one entry means that at least one
    // fixture was found.
    ASSERT_GT(inputs.size(), 1) << "the text fixtures are missing";

    bool sawAttachment = false;
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QJsonObject first = inspectJson(input);
        const bool package = input.endsWith(QLatin1String(".rtfd"));
        sawAttachment = sawAttachment || QJsonDocument(first).toJson().contains("\"attachment\"");
        // Inputs of the same kind share one output name, so a later one is written over the result
        // of an earlier one.
        const QString out = m_dir.filePath(package ? QStringLiteral("out.rtfd") : QStringLiteral("out.rtf"));
        const Result written = inspect({input, QStringLiteral("--write"), out});
        ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
        // Text and runs come back the same; document attributes too, though a file from another
        // program gains the page and view settings every written file has.
        const QJsonObject again = inspectJson(out);
        EXPECT_EQ(again.value(u"text"), first.value(u"text"));
        EXPECT_EQ(again.value(u"runs"), first.value(u"runs"));
        const QJsonObject before = first.value(u"documentAttributes").toObject();
        const QJsonObject after = again.value(u"documentAttributes").toObject();
        // Goes through the keys of the first reading only, so attributes added by writing pass
        // while a lost or changed one fails.
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_TRUE(sawAttachment) << "no package with pictures was checked";
}

TEST_F(RtfInspectTest, FailsWithAMessage)
{
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.rtf"));
    // The length has to be given: the data starts with a zero byte, at which a plain C string
    // would end and leave the file empty.
    skptest::writeFile(garbage, QByteArray("\x00\x01\xff\xfe binary \x89PNG", 17));
    const QString notRtf = m_dir.filePath(QStringLiteral("plain.rtf"));
    skptest::writeFile(notRtf, "just some text, no RTF at all\n");
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.rtf"));
    // 300 bytes end inside the \info group, so groups are left open and the body text is never
    // reached.
    skptest::writeFile(truncated, QByteArray(note).left(300));
    // A package whose text is a FIFO: refused at once, not waited on.
    const QString fifoPackage = m_dir.filePath(QStringLiteral("fifo.rtfd"));
    ASSERT_TRUE(QDir().mkpath(fifoPackage));
    // Opening a FIFO for reading blocks until a writer appears, and none does here. A program that
    // waited would hit the 30 second limit and return -1.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPackage + QStringLiteral("/TXT.rtf")).constData(), 0644), 0);

    const struct {
        const char *name;
        QStringList arguments;
    } cases[] = {
        {"no arguments", {}},
        {"write without a target", {m_note, QStringLiteral("--write")}},
        {"missing file", {m_dir.filePath(QStringLiteral("absent.rtf"))}},
        {"binary garbage", {garbage}},
        {"not RTF", {notRtf}},
        {"truncated", {truncated}},
        {"a package whose text is a FIFO", {fifoPackage}},
        {"unwritable target", {m_note, QStringLiteral("--write"), m_dir.filePath(QStringLiteral("no/such/dir/x.rtf"))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = inspect(c.arguments);
        // Greater than 0, not just different from 0, so that the -1 for a crash or a timeout does
        // not pass as a proper refusal.
        EXPECT_GT(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("rtf-inspect: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }

    // A name that is not valid text (Latin-1 bytes) is said to be one, with its bytes shown.
    QByteArray raw = QFile::encodeName(m_dir.path()) + "/caf\xe9.rtf";
    skptest::writeFile(m_dir.filePath(QStringLiteral("placeholder")), QByteArray(note));
    // The file is made under a valid name and then renamed with raw bytes, because a QString path
    // cannot carry the lone byte 0xe9.
    ASSERT_EQ(::rename(QFile::encodeName(m_dir.filePath(QStringLiteral("placeholder"))).constData(), raw.constData()), 0);
    QProcess shell;
    // QProcess arguments are QStrings too, so the shell builds the name: $0 is the program, $1 the
    // directory, and octal 351 is the byte 0xe9. Through exec the program replaces the shell, so
    // the exit code checked below is its own.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\"caf$(printf '\\351').rtf"),
                                            QStringLiteral(RTF_INSPECT_PATH), m_dir.path() + u'/'});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 1);
    const QByteArray err = shell.readAllStandardError();
    EXPECT_TRUE(err.contains("caf\\xe9.rtf\": it is not valid text")) << err.toStdString();
}
