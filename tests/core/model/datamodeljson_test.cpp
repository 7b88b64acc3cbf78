// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/datamodel.h"
#include "core/model/numbers.h"
#include "tests/core/model/modeltestsupport.h"
#include "platform/data/userdefaults.h"
#include "themes/thememanager.h"
#include "tests/fakes/testservices.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using platform::Point;
using platform::Size;

namespace {

// Text that fails to parse gives a null document, and its object() is empty, so a broken record
// shows up here as missing members rather than as an error.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Starts from a fresh DataModel and goes through loadFromJsonString, the entry point that leaves
// the model untouched when the text holds no JSON object. Tests that need an earlier state to
// survive or to be overwritten build the model themselves instead.
std::unique_ptr<DataModel> loaded(const QByteArray &json)
{
    auto model = std::make_unique<DataModel>();
    model->loadFromJsonString(QString::fromUtf8(json));
    return model;
}

// Shares its setup among the tests that look up themes or stored settings. The defaults are
// reached through the static standard() accessor, so what a test writes is what the model code
// reads, and what loading writes back can be checked the same way.
class DataModelRecord : public ::testing::Test
{
protected:
    skptest::TestServices m_services;
    // Themes have to be installed before a test body runs, since default models and records with a
    // theme key get their theme from the manager.
    void SetUp() override { m_services.installThemes(); }
    platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
};

TEST_F(DataModelRecord, DefaultNoteRecord)
{
    auto model = DataModel::defaultModelForType(RTFDocumentType);
    ASSERT_NE(model->theme(), nullptr);
    const Theme *character = ThemeManager::sharedManager().defaultCharacterTheme();
    ASSERT_NE(character, nullptr);
    // An empty identifier would let the themeID comparison below pass without showing that the
    // theme's own identifier was written.
    ASSERT_FALSE(character->identifier().isEmpty());

    const QJsonObject record = parse(model->jsonData());
    // Whole objects are compared, so an additional member fails the test just as a missing one
    // does; a note without a sort key or bookmark must write neither. Window and header values are
    // JSON numbers, while the two location members are strings.
    const QJsonObject expected{
        {"anchor", 0},
        {"windowWidth", 250},
        {"windowHeight", 337},
        {"detached", false},
        {"expanded", false},
        {"vertical", false},
        {"headerPositionX", 0},
        {"headerPositionY", 0},
        {"locationX", "0.5"},
        {"locationY", "0"},
        {"folderStackType", 0},
        {"ascending", false},
        {"screenIndex", 0},
        {"themeKey", ThemeManager::sharedManager().keyForTheme(*character)},
        {"themeID", character->identifier()},
    };
    EXPECT_EQ(record, expected) << model->jsonData().constData();
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(model->attributedString().has_value());
    EXPECT_EQ(model->fileType(), RTFDocumentType);
    // Compact text, no blanks between members.
    EXPECT_FALSE(model->jsonData().contains(": "));
}

TEST_F(DataModelRecord, StoredWindowSizeIsUsedOnlyWithinLimits)
{
    // A stored size is taken or refused as a pair: "{150, 400}" has a usable height, yet the
    // result is the full 250 x 337 default and not a mix. This differs from loading a record,
    // where each side is limited by itself.
    const struct {
        QString key;
        QString type;
        QString stored;
        Size size;
    } cases[] = {
        {"DataModelWindowSize", FolderDocumentType, "{150, 400}", {250, 337}},
        {"DataModelWindowSize", FolderDocumentType, "{300, 400}", {300, 400}},
        {"DataModelWindowSize", FolderDocumentType, "{300, 2001}", {250, 337}},
        {"DataModelWindowSize", FolderDocumentType, "garbage", {250, 337}},
        {"DataModelWindowSizeRTFDocumentType", RTFDDocumentType, "{640, 480}", {640, 480}},
        // A note does not take the folder items' size.
        {"DataModelWindowSize", RTFDocumentType, "{640, 480}", {250, 337}},
    };
    for (const auto &c : cases) {
        // Both keys are cleared for each case, since a size left by an earlier case could
        // otherwise decide the result of a later one.
        defaults().removeObjectForKey(QStringLiteral("DataModelWindowSize"));
        defaults().removeObjectForKey(QStringLiteral("DataModelWindowSizeRTFDocumentType"));
        defaults().setString(c.stored, c.key);
        EXPECT_EQ(DataModel::defaultModelForType(c.type)->windowSize(), c.size) << c.key.toStdString() << " " << c.stored.toStdString();
    }
}

TEST_F(DataModelRecord, NewFolderItemTakesTheLastFolderSettings)
{
    defaults().setString(QStringLiteral("creationDate"), QStringLiteral("KTSortKey"));
    defaults().setInteger(1, QStringLiteral("KTFolderStackType"));
    defaults().setBool(true, QStringLiteral("KTSortInAscending"));
    auto model = DataModel::defaultModelForType(FolderDocumentType);
    EXPECT_EQ(model->sortKey(), QStringLiteral("creationDate"));
    EXPECT_EQ(model->folderStackType(), 1);
    EXPECT_TRUE(model->isAscending());
    // The sort key also has to reach the record of a folder item; the default note record above
    // has no such member.
    EXPECT_EQ(parse(model->jsonData()).value("sortKey").toString(), QStringLiteral("creationDate"));
}

// Numbers stored as strings are read by their leading number. The reader scans by hand; the
// pattern here is the rule it must keep, checked over edge cases and every short string made of
// the characters that matter.
TEST(DataModelNumbers, StringsReadByTheirLeadingNumberAsThePatternSays)
{
    // The exponent counts only when it has digits, so "1e+" reads as 1, while "1.e1" reads as 10.
    // Without the Unicode option \s and \d match ASCII only, so a no-break space or Arabic digits
    // in front mean no match and the value 0.
    const QRegularExpression rule(QStringLiteral(R"(^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)"));
    const auto expected = [&](const QString &text) -> double {
        const QRegularExpressionMatch m = rule.match(text);
        if (!m.hasMatch())
            return 0;
        const double v = QLocale::c().toDouble(m.capturedView().trimmed());
        if (std::isfinite(v))
            return v;
        // An overflowing number becomes the largest finite double with the sign of the text. The
        // match still contains leading blanks, which would hide the minus sign if they were not
        // trimmed.
        return m.capturedView().trimmed().startsWith(u'-') ? -std::numeric_limits<double>::max()
                                                            : std::numeric_limits<double>::max();
    };
    // Worked results under the rule: "1,5" gives 1, "0x10" gives 0 because reading stops at the x,
    // "inf" and "nan" give 0 for want of digits, "-1e999x" gives the lowest finite double, and "
    // -000.500e-2kg" gives -0.005.
    QStringList texts{QStringLiteral("12abc"), QStringLiteral(" \t\n\v\f\r7"), QStringLiteral("\u00a07"),
                      QStringLiteral("\u0661\u0662"), QStringLiteral("1e999"), QStringLiteral("-1e999x"),
                      QStringLiteral("0.1235"), QStringLiteral("1,5"), QStringLiteral("inf"), QStringLiteral("nan"),
                      QStringLiteral("0x10"), QString(), QStringLiteral("  -000.500e-2kg")};
    const QString alphabet = QStringLiteral("1.e-+ x");
    // Every string of up to four of those characters.
    QStringList level{QString()};
    // Each round extends every string of the previous length by each of the seven characters,
    // giving 7 + 49 + 343 + 2401 = 2800 texts. The empty string is covered by the null QString in
    // the list above.
    for (int length = 1; length <= 4; ++length) {
        QStringList next;
        for (const QString &prefix : std::as_const(level))
            for (const QChar c : alphabet)
                next << prefix + c;
        texts << next;
        level = next;
    }
    for (const QString &text : std::as_const(texts)) {
        const double want = expected(text);
        EXPECT_EQ(DataModelNumbers::numberValue(QJsonValue(text)), want) << '"' << text.toStdString() << '"';
    }
}

// Opening a file starts from a copy of the default model, made in one step: its record must be
// the copy's, also where the defaults hold sort settings that a copy leaves out.
TEST_F(DataModelRecord, CopyOfTheDefaultModelIsMadeInOneStep)
{
    defaults().setString(QStringLiteral("creationDate"), QStringLiteral("KTSortKey"));
    defaults().setInteger(1, QStringLiteral("KTFolderStackType"));
    defaults().setBool(true, QStringLiteral("KTSortInAscending"));
    // A size other than 250 x 337 makes a one-step copy that ignores the stored size visible.
    defaults().setString(QStringLiteral("{400, 500}"), QStringLiteral("DataModelWindowSizeRTFDocumentType"));
    for (const QString &type : {RTFDocumentType, RTFDDocumentType, FolderDocumentType}) {
        // Both models are built from the same defaults, and the two-step one serves as the
        // reference. The getters are compared besides the record, because a difference in a value
        // that the record leaves out would not show in the JSON.
        const std::unique_ptr<DataModel> twoSteps = DataModel::defaultModelForType(type)->copy();
        const std::unique_ptr<DataModel> oneStep = DataModel::copyOfDefaultModelForType(type);
        EXPECT_EQ(oneStep->jsonData(), twoSteps->jsonData()) << type.toStdString();
        EXPECT_EQ(oneStep->sortKey(), twoSteps->sortKey()) << type.toStdString();
        EXPECT_EQ(oneStep->folderStackType(), twoSteps->folderStackType()) << type.toStdString();
        EXPECT_EQ(oneStep->isAscending(), twoSteps->isAscending()) << type.toStdString();
        EXPECT_EQ(oneStep->windowSize(), twoSteps->windowSize()) << type.toStdString();
        ASSERT_TRUE(oneStep->theme() && twoSteps->theme()) << type.toStdString();
        EXPECT_EQ(oneStep->theme()->identifier(), twoSteps->theme()->identifier()) << type.toStdString();
        EXPECT_EQ(oneStep->theme()->scale(), twoSteps->theme()->scale()) << type.toStdString();
    }
    // Neither way touches the defaults' sort settings.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("KTSortKey")), QStringLiteral("creationDate"));
    // Loading a record does write these keys, and removes KTSortKey when the record has no sort
    // key, so a copy made by way of loading could lose the user's settings.
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("KTFolderStackType")), 1);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("KTSortInAscending")));
}

TEST_F(DataModelRecord, LocationTextHasFourFractionDigitsInAnyLocale)
{
    // Holds the current default locale so that it can be put back at the end; both locale settings
    // apply to the whole process and would reach later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German writes a decimal comma, so formatting that follows the locale would give "0,1235". If
    // the system lacks this locale, setlocale changes nothing and only the Qt default is
    // exercised.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Trailing zeros are dropped, so 1 gives "1" and not "1.0000". The value -0.00001 rounds to
    // zero at four digits and must lose its sign as well, giving "0" rather than "-0".
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.123456, "0.1235"}, {1, "1"}, {0, "0"}, {0.5, "0.5"}, {0.001, "0.001"}, {-0.00001, "0"}, {1234.5, "1234.5"}};
    for (const auto &c : cases)
        EXPECT_EQ(DataModelNumbers::locationText(c.value), QString::fromLatin1(c.text)) << c.value;

    DataModel model;
    model.setWindowSize({250, 337});
    model.setLocation({0.123456, 0});
    const QJsonObject record = parse(model.jsonData());
    EXPECT_EQ(record.value("locationX").toString(), QStringLiteral("0.1235"));
    DataModel back;
    back.loadFromDictionary(record);
    // The location comes back with float precision, so the expected value passes through float
    // too; comparing with the double 0.1235 would fail.
    EXPECT_EQ(back.location().x, double(0.1235f));
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST_F(DataModelRecord, AnchorNoneAndNegativeZeroRoundTrip)
{
    DataModel model;
    model.setWindowSize({250, 337});
    model.setLocation({0.5, 0.5});
    // Header positions are written as whole numbers: 100.5 becomes 101, and -0.3 becomes zero,
    // which has to read back as a plain 0.
    model.setHeaderPosition({100.5, -0.3});
    const QByteArray json = model.jsonData();
    // No anchor was set, and KTAnchorNone is written as the largest signed 64-bit integer. The raw
    // text is checked because a double cannot hold this value exactly; written as one, it would no
    // longer have these digits.
    EXPECT_TRUE(json.contains("\"anchor\":9223372036854775807")) << json.constData();
    const QJsonObject record = parse(json);
    EXPECT_EQ(record.value("headerPositionX").toDouble(), 101);
    EXPECT_EQ(record.value("headerPositionY").toDouble(), 0);

    auto back = loaded(json);
    EXPECT_EQ(back->headerPosition(), Point(101, 0));
    EXPECT_EQ(back->anchor(), KTAnchorNone);
}

TEST_F(DataModelRecord, LoadingNeverFoldsOnlyDetachedUnfolds)
{
    // Being detached wins over the record's own "expanded":false.
    auto detached = loaded(R"({"detached":true,"expanded":false})");
    EXPECT_TRUE(detached->isDetached());
    EXPECT_TRUE(detached->isExpanded());

    // A model that is already unfolded stays so, and in the case after it "expanded":true does not
    // unfold a folded one: the member has no effect in either direction.
    DataModel unfolded;
    unfolded.setExpanded(true);
    unfolded.loadFromJsonString(QStringLiteral(R"({"detached":false,"expanded":false})"));
    EXPECT_TRUE(unfolded.isExpanded());

    auto folded = loaded(R"({"expanded":true})");
    EXPECT_FALSE(folded->isExpanded());
}

TEST_F(DataModelRecord, MissingSortKeyRemovesTheDefault)
{
    defaults().setString(QStringLiteral("name"), QStringLiteral("KTSortKey"));
    // Loading has side effects on the shared defaults: the stack type and sort direction are
    // stored there, and the absent sort key removes the stored one instead of leaving "name" in
    // place.
    auto model = loaded(R"({"folderStackType":1,"ascending":true})");
    EXPECT_TRUE(model->sortKey().isNull());
    EXPECT_FALSE(defaults().contains(QStringLiteral("KTSortKey")));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("KTFolderStackType")), 1);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("KTSortInAscending")));
    // A sort key of another type is no sort key.
    auto wrong = loaded(R"({"sortKey":5})");
    EXPECT_TRUE(wrong->sortKey().isNull());
}

TEST_F(DataModelRecord, MembersFromFilesAreCheckedBeforeUse)
{
    // Each side of the window is held to 160 to 2000, and a missing or unreadable side becomes
    // 160. Fractions go up, so " 400.2xyz" gives 401, while "12abc" reads as 12 and is raised to
    // 160. Location values are held to 0 to 1: "7" gives 1 and -3 gives 0.
    const struct {
        const char *json;
        Size size;
        Point location;
        // A negative index becomes 0, and 1e300 stops at the largest signed 64-bit value although
        // the field is unsigned.
        quint64 screenIndex;
    } cases[] = {
        {R"({})", {160, 160}, {0, 0}, 0},
        {R"({"windowWidth":"abc","windowHeight":"300"})", {160, 300}, {0, 0}, 0},
        {R"({"windowWidth":1e300,"windowHeight":-1e300})", {2000, 160}, {0, 0}, 0},
        {R"({"windowWidth":"12abc","windowHeight":" 400.2xyz"})", {160, 401}, {0, 0}, 0},
        {R"({"windowWidth":"nan","windowHeight":"inf"})", {160, 160}, {0, 0}, 0},
        {R"({"windowWidth":"1e999","windowHeight":true})", {2000, 160}, {0, 0}, 0},
        {R"({"locationX":".5","locationY":"0"})", {160, 160}, {0.5, 0}, 0},
        {R"({"locationX":"7","locationY":-3})", {160, 160}, {1, 0}, 0},
        {R"({"locationX":"NaN","locationY":1e40})", {160, 160}, {0, 1}, 0},
        {R"({"screenIndex":-3})", {160, 160}, {0, 0}, 0},
        {R"({"screenIndex":"1"})", {160, 160}, {0, 0}, 1},
        {R"({"screenIndex":1e300})", {160, 160}, {0, 0}, quint64(std::numeric_limits<qint64>::max())},
    };
    for (const auto &c : cases) {
        auto model = loaded(c.json);
        EXPECT_EQ(model->windowSize(), c.size) << c.json;
        EXPECT_EQ(model->location(), c.location) << c.json;
        EXPECT_EQ(model->screenIndex(), c.screenIndex) << c.json;
    }
    // Header positions are limited to the range of float, not of double, so a later conversion to
    // float cannot turn them into infinity.
    auto far = loaded(R"({"headerPositionX":1e300,"headerPositionY":"-1e300"})");
    EXPECT_EQ(far->headerPosition().x, double(std::numeric_limits<float>::max()));
    EXPECT_EQ(far->headerPosition().y, -double(std::numeric_limits<float>::max()));
    // Written back finite.
    EXPECT_FALSE(far->jsonData().contains("inf"));
}

TEST_F(DataModelRecord, TextThatIsNoObjectLeavesTheModelAlone)
{
    for (const char *text : {"", "not json", "[1,2]", "\"string\"", "{\"windowWidth\":"}) {
        DataModel model;
        // Neither value is what an empty record would give (160 x 160 at 0, 0), so a load that
        // wrongly went ahead would show.
        model.setWindowSize({300, 400});
        model.setLocation({0.5, 0});
        model.loadFromJsonString(QString::fromUtf8(text));
        EXPECT_EQ(model.windowSize(), Size(300, 400)) << text;
        EXPECT_EQ(model.location(), Point(0.5, 0)) << text;
        EXPECT_FALSE(DataModel::dictionaryFromJsonData(text).has_value()) << text;
    }
    // The data entry point loads as if every member were absent.
    DataModel model;
    model.setWindowSize({300, 400});
    model.loadFromJsonData("not json");
    EXPECT_EQ(model.windowSize(), Size(160, 160));
}

TEST_F(DataModelRecord, BookmarkBase64IsBrokenEvery64Characters)
{
    // Three bytes make four characters, so 48 bytes fill one line of 64 exactly and need no break.
    // With 49 bytes there are 68 characters and one break; with 97 there are 132, in lines of 64,
    // 64 and 4.
    const struct {
        int bytes;
        int breaks;
    } cases[] = {{1, 0}, {48, 0}, {49, 1}, {96, 1}, {97, 2}};
    for (const auto &c : cases) {
        QByteArray data;
        // The values wrap at 256, so the data has bytes above 127 and, at i = 74, a zero byte,
        // which the longer cases must carry through unharmed.
        for (int i = 0; i < c.bytes; ++i)
            data.append(char(i * 7 + 250));
        DataModel model;
        model.setBookmarkData(data);
        const QString text = parse(model.jsonData()).value("bookmarkData").toString();
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), c.breaks) << c.bytes;
        EXPECT_FALSE(text.endsWith(u'\n')) << c.bytes;
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 64);
        // Inside the JSON text the break appears as the escapes \r and \n, because raw control
        // characters are not allowed in a JSON string.
        EXPECT_TRUE(model.jsonData().contains("\\r\\n") == (c.breaks > 0));
        EXPECT_EQ(loaded(model.jsonData())->bookmarkData(), data) << c.bytes;
    }
    // As other writers escape it: slashes as "\/" and the breaks as escapes.
    auto other = loaded(R"({"bookmarkData":"AAEC\/\/8A\r\nAQ=="})");
    EXPECT_EQ(other->bookmarkData(), QByteArray::fromBase64("AAEC//8AAQ=="));
    EXPECT_TRUE(loaded(R"({"bookmarkData":12})")->bookmarkData().isEmpty());
}

TEST_F(DataModelRecord, TitleThemeVariantFollowsTheMiniSetting)
{
    ThemeManager &manager = ThemeManager::sharedManager();
    // Markers in place of the two title prototypes show which one a record got.
    manager.setTheme(std::make_unique<FixedTheme>(platform::Size{40, 20}, std::array<double, 4>{}, "FULL"),
                     QStringLiteral("ktskp"));
    manager.setTheme(std::make_unique<FixedTheme>(platform::Size{40, 20}, std::array<double, 4>{}, "MINI"),
                     QStringLiteral("miniktskp"));
    // The KTMiniSKP setting at the time of loading decides, not the key in the record: "ktskp"
    // with the setting on gives the mini theme, and "miniktskp" with it off gives the full one.
    const struct {
        bool mini;
        const char *key;
        const char *identifier;
    } cases[] = {{true, "ktskp", "MINI"}, {false, "miniktskp", "FULL"}, {true, "miniktskp", "MINI"}, {false, "ktskp", "FULL"}};
    for (const auto &c : cases) {
        defaults().setBool(c.mini, QStringLiteral("KTMiniSKP"));
        // The record has no themeID, which would replace the marker identifier and hide which
        // prototype was used.
        auto model = loaded(QStringLiteral(R"({"themeKey":"%1"})").arg(QLatin1String(c.key)).toUtf8());
        ASSERT_NE(model->theme(), nullptr);
        EXPECT_EQ(model->theme()->identifier(), QLatin1String(c.identifier)) << c.key << " mini " << c.mini;
        // No folder: no title.
        EXPECT_TRUE(model->theme()->title().isEmpty());
    }
}

TEST_F(DataModelRecord, ThemeIdentifierGoesToTheCopyNotThePrototype)
{
    ThemeManager &manager = ThemeManager::sharedManager();
    manager.setTheme(std::make_unique<FixedTheme>(platform::Size{40, 20}, std::array<double, 4>{}, "PROTO"),
                     QStringLiteral("Theme"));
    auto model = loaded(R"({"themeKey":"Theme","themeID":"OTHER"})");
    ASSERT_NE(model->theme(), nullptr);
    EXPECT_EQ(model->theme()->identifier(), QStringLiteral("OTHER"));
    // The prototype serves every later lookup of its key, so an identifier written to it would
    // spread to other models.
    EXPECT_EQ(manager.themeForKey(QStringLiteral("Theme"))->identifier(), QStringLiteral("PROTO"));

    // No key: the theme stays as it was.
    DataModel kept;
    const FixedTheme mine({40, 20}, {}, QStringLiteral("MINE"));
    kept.setTheme(&mine);
    kept.loadFromJsonString(QStringLiteral(R"({"themeID":"OTHER"})"));
    EXPECT_EQ(kept.theme()->identifier(), QStringLiteral("MINE"));
}

TEST_F(DataModelRecord, LegacyRecordOnTheSecondScreen)
{
    // Absolute location inside the screen above-left (y-up frame -1280, 877, 1280 x 1024).
    auto model = loaded(R"({"anchor":0,"headerOrigin":"{-700, 900}","windowSize":"{300, 400}",)"
                        R"("locationX":"-600","locationY":"1000","screenIndex":0})");
    // The point (-600, 1000) lies within x -1280 to 0 and y 877 to 1901, so the screen is found
    // from the location and the stored index 0 is overruled.
    EXPECT_EQ(model->screenIndex(), 1u);
    // The fraction comes from the header origin, not from locationX: (-700 + 1280) / 1280 =
    // 0.453125.
    EXPECT_DOUBLE_EQ(model->location().x, (-700.0 + 1280) / 1280);
    EXPECT_EQ(model->location().y, 0);
    EXPECT_EQ(model->headerPosition(), Point(-700, 900));
    EXPECT_EQ(model->windowSize(), Size(300, 400));
    EXPECT_TRUE(model->isDirty());

    // On no screen: on an edge of its screen (or the first), whatever the record holds.
    struct Case {
        const char *record;
        KTAnchor anchor;
        quint64 screenIndex;
    };
    // The records combine points far off any screen with extreme, unreadable or NaN header
    // origins. An anchor of -7 must end up as a real edge, and screen index 9, which names no
    // screen here, falls back to 0.
    const Case cases[] = {
        {R"({"anchor":0,"headerOrigin":"{1, 2}","locationX":"90000","locationY":"5","screenIndex":0})", KTAnchorBottom, 0},
        {R"({"anchor":3,"headerOrigin":"{1e308, -1e308}","locationX":"5000","locationY":"1e308","screenIndex":1})",
         KTAnchorRight, 1},
        {R"({"anchor":-7,"headerOrigin":"{nan, 2}","locationX":"-1e308","locationY":"5","screenIndex":9})", KTAnchorLeft, 0},
        {R"({"anchor":1,"headerOrigin":"junk","locationX":"junk","locationY":"5000","screenIndex":0})", KTAnchorTop, 0},
    };
    for (const Case &c : cases) {
        auto lost = loaded(QByteArray(c.record));
        EXPECT_EQ(lost->anchor(), c.anchor) << c.record;
        EXPECT_EQ(lost->screenIndex(), c.screenIndex) << c.record;
        // These bounds also catch a NaN from the arithmetic on such extreme values, since a
        // comparison with NaN is false.
        EXPECT_GE(lost->location().x, 0) << c.record;
        EXPECT_LE(lost->location().x, 1) << c.record;
        EXPECT_GE(lost->location().y, 0) << c.record;
        EXPECT_LE(lost->location().y, 1) << c.record;
        EXPECT_TRUE(lost->isDirty());
    }
    // An old record without windowSize gets the same 160 x 160 as a current one without width and
    // height.
    auto sized = loaded(R"({"anchor":0,"headerOrigin":"{1, 2}","locationX":"90000","locationY":"5","screenIndex":0})");
    EXPECT_EQ(sized->windowSize(), Size(160, 160));
}

} // namespace
