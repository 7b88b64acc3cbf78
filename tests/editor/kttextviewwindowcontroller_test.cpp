// SPDX-License-Identifier: GPL-3.0-or-later
#include "itemlabels/colorlabelmenuitemview.h"
#include "editor/ktnotetextview.h"
#include "editor/ktrenameviewcontroller.h"
#include "editor/kttextviewpreviewcontroller.h"
#include "editor/kttextviewwindowcontroller.h"
#include "editor/notetextconverter.h"

#include "core/documents/ktdocument.h"
#include "platform/text/rtfd.h"
#include "platform/base/clock.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "tests/editor/editor_test_support.h"
#include "tests/support/test_env.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QFile>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "tests/fakes/testservices.h"
#include "themes/ui/colorscroller.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using platform::AttributedString;
using platform::TextAttributes;

namespace {

// Follows a note's text from its file into the editor and back. A test writes a file, open() loads
// it and makes its controller, generateContentView() builds the text view, save() writes the edits
// and setContentWindow(nullptr) takes the editor down. textView() is of use after the content has
// been generated. Further tests cover preparing the editor ahead of the unfold, saving by timer,
// colours, the rename field and the preview. The factory and the store lookup are shared by the
// process and reset in TearDown; the tests that replace the clock or the text defaults put those
// back themselves.
class EditorTest : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        ASSERT_TRUE(m_dir.isValid());
        KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
            return std::make_unique<KTTextViewWindowController>(&document);
        });
    }
    void TearDown() override
    {
        KTDocument::setWindowControllerFactory({});
        // The lookup a test installs refers to a map local to that test, so it must not outlive
        // the test body.
        KTTextViewWindowController::setKeyValueStoreLookup({});
    }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    // The document type is derived from the file's extension, and the file has to be written
    // first. The result is null when the document does not open.
    std::unique_ptr<KTDocument> open(const QString &name)
    {
        auto document = KTDocument::open(QUrl::fromLocalFile(path(name)),
                                         KTDocument::typeForExtension(QFileInfo(name).suffix()));
        if (document)
            document->makeWindowControllers();
        return document;
    }
    // The pointer belongs to the document and must be fetched again after the document is
    // replaced. A window controller of another type gives null.
    static KTTextViewWindowController *controller(const KTDocument &document)
    {
        return dynamic_cast<KTTextViewWindowController *>(document.windowController());
    }
    QTemporaryDir m_dir{skptest::homePath() + QStringLiteral("/notes-XXXXXX")};
};

/// Inserts a 30 by 20 picture at the end of the text, as a paste does.
void appendPicture(KTNoteTextView &view)
{
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    // insertFromMimeData() inserts at the view's own cursor, so the view has to take over the
    // cursor that was moved to the end.
    view.setTextCursor(end);
    QMimeData data;
    data.setData(QStringLiteral("image/png"), editortest::pngBytes({30, 20}));
    view.insertFromMimeData(&data);
}

} // namespace

TEST_F(EditorTest, UnfoldReadsTheFileEditsMarkDirtyAndAPictureMakesThePackage)
{
    skptest::writeFile(path(QStringLiteral("Note.rtf")), "{\\rtf1\\ansi {\\b Hello} world}");
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    KTNoteTextView *view = c->textView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->document()->toPlainText(), QStringLiteral("Hello world"));
    // Filling the editor from the file must not count as an edit.
    EXPECT_FALSE(document->model()->isDirty());

    appendPicture(*view);
    EXPECT_TRUE(document->model()->isDirty());
    c->save();

    // Folded and unfolded again at once: the file holds the edit, now as a package.
    c->setContentWindow(nullptr);
    EXPECT_FALSE(c->hasTextView());
    const QString package = path(QStringLiteral("Note.rtfd"));
    // Reads the package from disk independently of the editor, so the checks that follow are about
    // what was saved and not about what is still in memory.
    const auto stored = platform::readRtfd(document->fileURL().toLocalFile());
    ASSERT_TRUE(stored) << document->fileURL().toLocalFile().toStdString();
    EXPECT_EQ(document->fileURL().toLocalFile(), package);
    // Character 0 is the "H" of the bold word, which shows that formatting survived the change of
    // file type.
    EXPECT_TRUE(stored->text.attributesAt(0).font->bold);
    EXPECT_EQ(stored->text.attachments().size(), 1);
    ASSERT_TRUE(c->generateContentView());
    EXPECT_EQ(NoteTextConverter::cellPositions(*c->textView()->document()).size(), 1);

    // Without its picture the note is plain RTF again.
    QTextCursor all(c->textView()->document());
    // The picture was added at the end and takes up one character in the document, so selecting a
    // single character backwards covers exactly the picture.
    all.movePosition(QTextCursor::End);
    all.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    all.removeSelectedText();
    c->save();
    EXPECT_EQ(document->fileURL().toLocalFile(), path(QStringLiteral("Note.rtf")));
    // The package is a folder, so isFile() tells a plain RTF file from a package under the same
    // name.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtf"))).isFile());
}

// The pointer on a folded tab has the note read and converted on a worker: the unfold shows it as
// it would show the file read then, only while the file is as the worker read it, and unsaved
// text wins over both.
TEST_F(EditorTest, TextReadAheadShowsAsTheFileAndGivesWayToAChangedFileAndUnsavedText)
{
    const QString name = QStringLiteral("Ahead.rtf");
    skptest::writeFile(path(name), "{\\rtf1\\ansi {\\b Hello} world}");
    auto document = open(name);
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    // qWaitFor() keeps processing events while it waits, for up to five seconds, so results posted
    // from the worker can arrive.
    const auto waitForWorker = [&] { return QTest::qWaitFor([&] { return c->isContentViewPrepared(); }, 5000); };
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        QString shown;
    };
    // Each action runs between the read ahead and the unfold. The second row writes a longer text,
    // so the file's size changes along with its contents.
    const Case cases[] = {
        {"the file as the worker read it", [] {}, QStringLiteral("Hello world")},
        {"the file written again after the worker read it",
         [&] { skptest::writeFile(path(name), "{\\rtf1\\ansi {\\b Hello} again, longer}"); },
         QStringLiteral("Hello again, longer")},
        {"unsaved text in the note",
         [&] {
             document->model()->setAttributedString(AttributedString(QStringLiteral("not saved yet")));
             // The dirty flag marks the model's text as unsaved, which is what lets it win over
             // both the file and the text read ahead.
             document->model()->setDirty(true);
         },
         QStringLiteral("not saved yet")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->prepareContentView(true);
        ASSERT_TRUE(waitForWorker());
        k.meanwhile();
        ASSERT_TRUE(c->generateContentView());
        EXPECT_EQ(c->textView()->document()->toPlainText(), k.shown);
        // The unsaved text was made without any formatting, so its row is exempt from the check
        // for bold.
        EXPECT_TRUE(c->textView()->noteText().attributesAt(0).font->bold || k.shown == QStringLiteral("not saved yet"));
        EXPECT_EQ(c->textView()->textCursor().position(), k.shown.size()) << "the caret after the text, as it goes in";
        c->setContentWindow(nullptr);
        // The flag is cleared and the file rewritten because the rows share one document. A flag
        // left set would make the model's text win in the next round as well.
        document->model()->setDirty(false);
        skptest::writeFile(path(name), "{\\rtf1\\ansi {\\b Hello} world}");
    }
}

// A package read ahead shows its pictures as cells of the editor, as one read at the unfold.
TEST_F(EditorTest, APackageReadAheadShowsItsPicturesAsCellsOfTheEditor)
{
    // The note starts as plain RTF; adding a picture and saving turns it into the package that the
    // rest of the test needs.
    skptest::writeFile(path(QStringLiteral("P.rtf")), "{\\rtf1\\ansi {\\b Hello} world}");
    auto document = open(QStringLiteral("P.rtf"));
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    appendPicture(*c->textView());
    c->save();
    c->setContentWindow(nullptr);
    ASSERT_TRUE(document->fileURL().toLocalFile().endsWith(QStringLiteral(".rtfd")));

    // First unfolds without reading ahead and keeps the resulting text, as the yardstick for the
    // second unfold.
    ASSERT_TRUE(c->generateContentView());
    const QString direct = c->textView()->document()->toPlainText();
    c->setContentWindow(nullptr);
    c->prepareContentView(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->isContentViewPrepared(); }, 5000));
    ASSERT_TRUE(c->generateContentView());
    KTNoteTextView *view = c->textView();
    EXPECT_EQ(view->document()->toPlainText(), direct);
    const auto cells = NoteTextConverter::cellPositions(*view->document());
    ASSERT_EQ(cells.size(), 1);
    // The text was converted before this view showed it, so the cell has to be tied to the view
    // that now displays it.
    EXPECT_EQ(cells.first().second->textView(), view);
    // A QObject parent deletes its children, so the document must belong to the view for both to
    // go together.
    EXPECT_EQ(view->document()->parent(), view);
    // Text put in from a prepared document must look freshly loaded: unmodified, open to undo, and
    // with the note not marked as unsaved.
    EXPECT_FALSE(view->document()->isModified());
    EXPECT_TRUE(view->document()->isUndoRedoEnabled());
    EXPECT_FALSE(document->model()->isDirty());
}

// The editor's view built while the pointer rests on the folded tab is what the unfold shows: the
// same picture, scroll range and saved file as a view built at the click. A file changed before the
// click, or the pointer leaving the tab, drops it.
TEST_F(EditorTest, AViewBuiltAheadShowsAndSavesAsOneBuiltAtTheClickAndGoesWhenTheFileChanges)
{
    const QString name = QStringLiteral("Ahead.rtf");
    // Sixty lines that each wrap make the note taller than its window, so the scroll ranges
    // compared later are not simply zero.
    QByteArray rtf = "{\\rtf1\\ansi {\\b Title}\\par ";
    for (int i = 0; i < 60; ++i)
        rtf += "A line of words long enough to wrap at the width of the note, number " + QByteArray::number(i) + "\\par ";
    rtf += "The end.}";
    // Each unfold is of the note as it was first written, opened anew.
    std::unique_ptr<KTDocument> document;
    KTTextViewWindowController *c = nullptr;
    const auto reopen = [&] {
        // The old document goes before the file is rewritten, so it cannot act on the new
        // contents. Its controller goes with it, which is why c is looked up again.
        document.reset();
        skptest::writeFile(path(name), rtf);
        document = open(name);
        c = document ? controller(*document) : nullptr;
        return c != nullptr;
    };
    ASSERT_TRUE(reopen());
    const platform::Size size = document->model()->contentSize();
    // The window is larger than the text area by the shadow on both sides, hence twice the inset
    // in each direction. Both unfolds use this size, so their pictures can be compared.
    const QSize unfolded = QSizeF(size.width + 2 * KTTextViewWindowController::ShadowInset,
                                  size.height + 2 * KTTextViewWindowController::ShadowInset).toSize();
    // Asks for the preparation and waits until the view itself exists, not just the converted
    // text.
    const auto buildAhead = [&] {
        c->prepareContentView(true);
        return QTest::qWaitFor([&] { return c->hasViewBuiltAhead(); }, 5000);
    };

    struct Seen {
        QImage shown;
        int scrollRange = 0;
        QByteArray saved;
    };
    // Unfolds into a window of the content window's size, types at the end and saves.
    const auto unfold = [&](bool ahead) {
        Seen seen;
        // buildAhead() runs only when it is asked for, and after reopen() has set c. ADD_FAILURE
        // is used because the ASSERT macros return without a value and cannot stand in a lambda
        // that returns one.
        if (!reopen() || (ahead && !buildAhead())) {
            ADD_FAILURE() << "no view was built ahead";
            return seen;
        }
        QWidget window;
        window.resize(unfolded);
        QWidget *content = c->generateContentView();
        if (!content) {
            ADD_FAILURE() << "no content";
            return seen;
        }
        // The unfold takes over the prepared view, so none may be left waiting afterwards.
        EXPECT_FALSE(c->hasViewBuiltAhead());
        EXPECT_TRUE(c->hasTextView());
        content->setParent(&window);
        content->setGeometry(window.rect());
        content->show();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        KTNoteTextView *view = c->textView();
        // The scroll range and the picture depend on the finished layout; reading them earlier
        // would compare half laid out text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isLaidOut(); }, 5000));
        QApplication::processEvents();
        seen.shown = content->grab().toImage();
        // Read before the typing below, which could make the text longer and change the range.
        seen.scrollRange = view->verticalScrollBar()->maximum();
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        view->setTextCursor(end);
        view->setFocus();
        QTest::keyClicks(view->viewport(), QStringLiteral(" Typed"));
        c->save();
        // The text as saved, after the note's own record (which names the file's inode).
        const QByteArray saved = skptest::readFile(document->fileURL().toLocalFile());
        seen.saved = saved.mid(saved.indexOf("\\paperw"));
        EXPECT_FALSE(document->model()->isDirty());
        // Takes the content down while the local window still exists, before the window's
        // destructor could delete it as a child.
        c->setContentWindow(nullptr);
        return seen;
    };

    const Seen atClick = unfold(false);
    const Seen builtAhead = unfold(true);
    // A null image means the unfold already gave up, and comparing two such results would prove
    // nothing.
    ASSERT_FALSE(atClick.shown.isNull());
    EXPECT_GT(atClick.scrollRange, 0) << "the note is longer than it shows: its scroll bar is up";
    EXPECT_EQ(builtAhead.scrollRange, atClick.scrollRange);
    EXPECT_TRUE(builtAhead.shown == atClick.shown) << "the view built ahead shows differently";
    EXPECT_TRUE(atClick.saved.contains("The end. Typed"));
    EXPECT_EQ(builtAhead.saved.toStdString(), atClick.saved.toStdString()) << "saved differently";

    // Dropped: the file written again before the click (the unfold shows the new text), and the
    // pointer leaving the tab.
    struct Drop {
        const char *name;
        std::function<void()> meanwhile;
        // An empty text marks the row in which nothing is unfolded and the view simply has to be
        // gone.
        QString shown;
    };
    const Drop drops[] = {
        {"the file written again", [&] { skptest::writeFile(path(name), "{\\rtf1\\ansi Written again}"); },
         QStringLiteral("Written again")},
        {"the pointer left the tab", [&] { c->prepareContentView(false); }, QString()},
    };
    for (const Drop &d : drops) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(reopen());
        ASSERT_TRUE(buildAhead());
        // The QPointer follows the prepared widget without owning it, and turns null when the
        // widget is deleted.
        QPointer<QWidget> ahead = c->contentView();
        d.meanwhile();
        if (!d.shown.isEmpty()) {
            ASSERT_TRUE(c->generateContentView());
            EXPECT_EQ(c->textView()->document()->toPlainText(), d.shown);
            EXPECT_NE(c->contentView(), ahead.data());
        } else {
            EXPECT_FALSE(c->hasViewBuiltAhead());
            EXPECT_FALSE(c->textView());
        }
        // Being out of use is not enough: in both rows the widget itself must have been destroyed
        // by now.
        EXPECT_TRUE(ahead.isNull()) << "the view built ahead is deleted";
        c->setContentWindow(nullptr);
    }
}

TEST_F(EditorTest, AnEmptyNoteTypesInTheDefaultFontAndColour)
{
    skptest::writeFile(path(QStringLiteral("Empty.rtf")), "{\\rtf1\\ansi }");
    // These defaults are shared by the process and set before the editor is built. The assignment
    // of an empty value at the end of the test puts them back.
    NoteTextDefaults::shared().defaultFont = [] { return QFont(QStringLiteral("DejaVu Serif"), 17); };
    NoteTextDefaults::shared().defaultTextColor = [] { return QColor(Qt::blue); };
    auto document = open(QStringLiteral("Empty.rtf"));
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    KTNoteTextView *view = c->textView();
    view->show();
    view->setFocus();
    (void)QTest::qWaitForWindowExposed(view);
    // The text arrives as key presses because the check is about the format new characters take on
    // in a note that has none to copy from.
    QTest::keyClicks(view->viewport(), QStringLiteral("abc"));
    const AttributedString text = view->noteText();
    ASSERT_EQ(text.string(), QStringLiteral("abc"));
    EXPECT_EQ(text.attributesAt(1).font->pointSize, 17);
    EXPECT_EQ(text.attributesAt(1).foregroundColor->toQColor(), QColor(Qt::blue));
    NoteTextDefaults::shared() = {};
}

TEST_F(EditorTest, TextCheckingKeysApplyWhenPresentAndAreAllWrittenOnSave)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Earlier tests may have written these keys. Removing them makes sure that the ones not set
    // below are really absent.
    for (int i = 0; i < Settings::textCheckCount; ++i)
        defaults.removeObjectForKey(UserDefaultsKeys::textCheckingKey(i));
    defaults.setBool(true, QStringLiteral("KTTextViewWindow-AutomaticQuoteSubstitutionEnabled"));
    defaults.setBool(false, QStringLiteral("KTTextViewWindow-ContinuousSpellCheckingEnabled"));
    // The older key starts out opposite to the newer one, so the later check can tell whether it
    // was brought into line.
    defaults.setBool(true, QStringLiteral("isContinuousSpellChecking"));
    skptest::writeFile(path(QStringLiteral("N.rtf")), "{\\rtf1\\ansi x}");
    auto document = open(QStringLiteral("N.rtf"));
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    const TextCheckingSettings s = c->textView()->textChecking();
    EXPECT_TRUE(s.automaticQuoteSubstitution);
    EXPECT_FALSE(s.continuousSpellChecking);
    // This key was not set, so the setting has to keep the value the structure starts with.
    EXPECT_EQ(s.automaticLinkDetection, TextCheckingSettings{}.automaticLinkDetection);
    // The older key follows the setting the editor applied.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("isContinuousSpellChecking")));
    c->save();
    // save() has to write the full set, including the keys that were absent when the editor was
    // built.
    for (int i = 0; i < Settings::textCheckCount; ++i)
        EXPECT_TRUE(defaults.contains(UserDefaultsKeys::textCheckingKey(i))) << i;
}

TEST_F(EditorTest, ColourEntriesComeFromTheStoreThenTheDefaults)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The entry for number 2 exists in the defaults too, with a valid colour. This shows that an
    // unreadable value in the store does not fall through to the defaults.
    defaults.setString(QStringLiteral("#102030"), QStringLiteral("BGColorSet2"));
    defaults.setString(QStringLiteral("#405060"), QStringLiteral("BGColorSet3"));
    defaults.setString(QStringLiteral("Mine"), QStringLiteral("BGColorSetTitle0"));
    QVariantMap store{{QStringLiteral("BGColorSet2"), QStringLiteral("not a colour")},
                      {QStringLiteral("BGColorSet3"), 42},
                      {QStringLiteral("BGColorSet4"), QStringLiteral("#0000ff")}};
    // A key missing from the map gives an invalid QVariant, which counts as not being in the
    // store.
    KTTextViewWindowController::setKeyValueStoreLookup([&](const QString &key) { return store.value(key); });
    const QList<QColor> colors = KTTextViewWindowController::backgroundColors();
    // Position 0 is white and numbered entries follow one place later: BGColorSet4 appears at
    // index 5, and BGColorSetTitle0 is the label at index 1.
    ASSERT_EQ(colors.size(), 7);
    EXPECT_EQ(colors[0], QColor(Qt::white));
    EXPECT_EQ(colors[1].red(), 254);
    EXPECT_EQ(colors[3], QColor(166, 255, 144)); // unparsable in the store: built in, defaults unasked
    EXPECT_EQ(colors[4], QColor(0x40, 0x50, 0x60)); // not a string in the store: the defaults
    EXPECT_EQ(colors[5], QColor(0, 0, 255));
    const QStringList labels = KTTextViewWindowController::backgroundColorLabels();
    ASSERT_EQ(labels.size(), 7);
    EXPECT_EQ(labels[1], QStringLiteral("Mine"));
}

TEST_F(EditorTest, PickerChoosesTheHitCircleMarksTheCurrentColourAndNoneClears)
{
    skptest::writeFile(path(QStringLiteral("C.rtf")), "{\\rtf1\\ansi x}");
    auto document = open(QStringLiteral("C.rtf"));
    KTTextViewWindowController *c = controller(*document);
    ColorLabelMenuItemView view;
    view.setColors(KTTextViewWindowController::backgroundColors());
    view.setLabelTitles(KTTextViewWindowController::backgroundColorLabels());
    // A note without a colour gives no answer at all, which differs from an empty list of labels.
    EXPECT_EQ(c->currentlySelectedLabels(view), std::nullopt);

    // Connects the picker to the controller, so that a click in the view goes all the way to the
    // document.
    QObject::connect(&view, &ColorLabelMenuItemView::chosen, &view,
                     [&](int index) { c->applyLabelToSelectedRows(view, index); });
    QSignalSpy chosen(&view, &ColorLabelMenuItemView::chosen);
    // A release on the yellow circle chooses it, with no hover seen before.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, view.rectForColorViewAtIndex(1).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    // The choice is passed on through the signal; the view itself does not keep it as a selected
    // label.
    EXPECT_EQ(view.selectedLabel(), ColorLabelMenuItemView::NotFound);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("KTDefaultBackgroundColor")), 1);
    ASSERT_TRUE(document->backgroundColor());

    // Read back from the file (8-bit components), the colour is still marked.
    auto again = open(QStringLiteral("C.rtf"));
    // The test has not called save(), so finding the colour in a second document opened from the
    // same file shows that choosing it also wrote it.
    EXPECT_EQ(controller(*again)->currentlySelectedLabels(view), QList<int>{1});
    ColorLabelMenuItemView fresh;
    fresh.setColors(view.colors());
    // Here the view gets its marked labels by asking its delegate, and not from a click made in
    // it.
    fresh.setDelegate(controller(*again));
    EXPECT_EQ(fresh.selectedLabels(), QList<int>{1});

    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(2, 2)); // outside every circle
    EXPECT_EQ(chosen.size(), 1);
    // An index of -1 stands for no choice and must leave the note's colour alone.
    c->applyLabelToSelectedRows(view, -1);
    EXPECT_TRUE(document->backgroundColor());
    // The right button chooses as well. Index 0 is the entry that clears the colour, and the count
    // reaches 2 because the click outside the circles added nothing.
    QTest::mouseRelease(&view, Qt::RightButton, {}, view.rectForColorViewAtIndex(0).center());
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_FALSE(document->backgroundColor());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("KTDefaultBackgroundColor")), 0);
}

namespace {
// Notes both outcomes separately, so a test can also see when neither of them was reported.
struct RenameRecorder : KTRenameDelegate {
    QStringList names;
    int cancels = 0;
    void renameTo(const QString &name) override { names << name; }
    void renameCancelled() override { ++cancels; }
};
} // namespace

TEST(Rename, ReturnRenamesEscapeCancelsBlankAndSameNamesRenameNothing)
{
    KTRenameViewController rename;
    RenameRecorder recorder;
    rename.setDelegate(&recorder);
    // The name set here is the one that typed text is compared with when deciding whether anything
    // changed.
    rename.setFilename(QStringLiteral("Groceries"));
    struct Case {
        QString typed;
        int key;
        QStringList names;
        int cancels;
    };
    // A blank name reports nothing at all, while Return on the unchanged name counts as a cancel.
    // Key_Enter is the key on the number pad and has to act like Return.
    const Case cases[] = {
        {QStringLiteral("Shopping"), Qt::Key_Return, {QStringLiteral("Shopping")}, 0},
        {QStringLiteral("  "), Qt::Key_Return, {}, 0},
        {QString(), Qt::Key_Enter, {}, 0},
        {QStringLiteral("Groceries"), Qt::Key_Return, {}, 1},
        {QStringLiteral("Other"), Qt::Key_Escape, {}, 1},
    };
    for (const Case &c : cases) {
        // One recorder and one field serve all the rows, so what the previous row left must be
        // cleared before the key press.
        recorder.names.clear();
        recorder.cancels = 0;
        rename.field()->setText(c.typed);
        QTest::keyClick(rename.field(), Qt::Key(c.key));
        EXPECT_EQ(recorder.names, c.names) << c.typed.toStdString();
        EXPECT_EQ(recorder.cancels, c.cancels) << c.typed.toStdString();
    }
}

TEST(Preview, PicturesShowAsCellsAtTheirStoredSize)
{
    TextAttributes a;
    // The picture is 2000 pixels wide, so a view that shrank pictures to fit would show it at a
    // scale below 1.
    a.attachment = std::make_shared<const platform::TextAttachment>(
        platform::FileWrapper::regularFile(editortest::pngBytes({2000, 100}), QStringLiteral("p.png")));
    AttributedString text(QStringLiteral("x"));
    // A picture is held in the text as one object replacement character that carries the
    // attachment as an attribute.
    text.append(AttributedString(QString(QChar::ObjectReplacementCharacter), a));
    KTTextViewPreviewController preview(text);
    const auto cells = NoteTextConverter::cellPositions(*preview.textView()->document());
    ASSERT_EQ(cells.size(), 1);
    EXPECT_FLOAT_EQ(cells[0].second->zoomScale(), 1);
    EXPECT_TRUE(preview.textView()->isReadOnly());
}

TEST_F(EditorTest, AContentWindowThatDeletesTheEditorLeavesNoTextView)
{
    skptest::writeFile(path(QStringLiteral("W.rtf")), "{\\rtf1\\ansi x}");
    auto document = open(QStringLiteral("W.rtf"));
    KTTextViewWindowController *c = controller(*document);
    auto window = std::make_unique<QWidget>();
    QWidget *content = c->generateContentView();
    ASSERT_TRUE(content);
    // As a child of the window, the content is deleted along with it and not by the controller.
    content->setParent(window.get());
    c->setContentWindow(window.get());
    EXPECT_TRUE(c->isTextViewInWindow());
    // The controller is not told directly that its view is going, so the checks below show that it
    // notices the deletion and keeps no pointer to the view.
    window.reset();
    EXPECT_FALSE(c->hasTextView());
    EXPECT_FALSE(c->isTextViewInWindow());
    // The controller must be able to build a new editor after losing the first one this way.
    EXPECT_TRUE(c->generateContentView());
}

TEST_F(EditorTest, TypingSavesItselfWithinTwoSecondsButNotWhileAnInputMethodComposes)
{
    platform::VirtualClock clock;
    // Installed before the document is opened, so that the timers started by typing run on the
    // clock the test moves.
    platform::Clock::setCurrent(&clock);
    skptest::writeFile(path(QStringLiteral("Note.rtf")), "{\\rtf1\\ansi Hello}");
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    KTNoteTextView *view = c->textView();
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    const auto onDisk = [this] { return skptest::readFile(path(QStringLiteral("Note.rtf"))); };

    // The save comes two seconds after the first unsaved change, however the typing goes on.
    QTest::keyClicks(view, QStringLiteral(" one"));
    // The first change is at 0 s and the second at 1.5 s. Advancing by another 0.6 s reaches 2.1
    // s, past the limit counted from the first change, so both words are saved together.
    clock.advance(1.5);
    QTest::keyClicks(view, QStringLiteral(" two"));
    EXPECT_FALSE(onDisk().contains("one"));
    clock.advance(0.6);
    EXPECT_TRUE(onDisk().contains("Hello one two"));
    EXPECT_FALSE(document->model()->isDirty());
    QTest::keyClicks(view, QStringLiteral(" three"));
    // The save ended the earlier count, and this change starts a new one: nothing is written at
    // 1.9 s, and the text is there at 2.1 s.
    clock.advance(1.9);
    EXPECT_FALSE(onDisk().contains("three"));
    clock.advance(0.2);
    EXPECT_TRUE(onDisk().contains("Hello one two three"));

    // Half a word in an input method is not saved, however long it waits; the committed word is.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    // The event carries composing text without a commit string, so it shows in the view but is not
    // yet part of the note.
    QCoreApplication::sendEvent(view, &composing);
    // These characters are real text and make the note dirty, so there is something to save while
    // the second event keeps the composition going.
    QTest::keyClicks(view, QStringLiteral(" x"));
    QInputMethodEvent stillComposing(QStringLiteral("nih"), {});
    QCoreApplication::sendEvent(view, &stillComposing);
    ASSERT_TRUE(c->isComposing());
    // Ten seconds is five times the usual delay, so a save that was merely late would have
    // happened by now.
    clock.advance(10);
    EXPECT_TRUE(document->model()->isDirty());
    EXPECT_FALSE(onDisk().contains(" x"));
    QInputMethodEvent commit;
    // Committing ends the composition, and the held back save then follows within the usual two
    // seconds.
    commit.setCommitString(QStringLiteral("\u4f60"));
    QCoreApplication::sendEvent(view, &commit);
    EXPECT_FALSE(c->isComposing());
    clock.advance(2.1);
    EXPECT_FALSE(document->model()->isDirty());
    // Checks the order too: the letter typed during the composition stands before the committed
    // character.
    const QString saved = document->model()->attributedString()->string();
    EXPECT_TRUE(saved.contains(QStringLiteral(" x\u4f60"))) << saved.toStdString();
    EXPECT_TRUE(onDisk().contains(" x"));

    // Nothing runs while idle.
    EXPECT_EQ(clock.pendingCount(), 0u);
    platform::Clock::setCurrent(nullptr);
}

TEST_F(EditorTest, UnsavedTextIsNotReplacedByTheFileWhenTheNoteUnfoldsAgain)
{
    skptest::writeFile(path(QStringLiteral("Note.rtf")), "{\\rtf1\\ansi Hello}");
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    // A new editor has its caret after the text, so the typed word lands behind "Hello" without a
    // space between them.
    QTest::keyClicks(c->textView(), QStringLiteral("typed "));
    // The save failed (or the file was deleted outside): the typing is only in memory.
    c->commitEditing();
    // With the file gone, the second unfold can succeed only from the text held in memory.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Note.rtf"))));
    c->setContentWindow(nullptr);
    ASSERT_TRUE(c->generateContentView()) << "unsaved text opens without its file";
    EXPECT_EQ(c->textView()->document()->toPlainText(), QStringLiteral("Hellotyped "));
}

// The editor lays every note out horizontally, but a vertical note's flag survives the editor
// being taken down and loaded again (and a horizontal note stays horizontal).
TEST_F(EditorTest, TheVerticalFlagIsKeptAcrossUnloadAndReload)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const QString name = vertical ? QStringLiteral("Up.rtf") : QStringLiteral("Across.rtf");
        skptest::writeFile(path(name), "{\\rtf1\\ansi text}");
        auto document = open(name);
        ASSERT_TRUE(document);
        // The flag is set before the first unfold, so that both building the editor and taking it
        // down get a chance to lose it.
        document->model()->setVertical(vertical);
        KTTextViewWindowController *c = controller(*document);
        // The second round builds the editor from what the first one left behind, which shows
        // whether the flag survived the unload.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(c->generateContentView());
            EXPECT_EQ(c->textView()->isVerticalLayout(), vertical);
            c->setContentWindow(nullptr);
            EXPECT_EQ(document->model()->isVertical(), vertical) << "after unload " << round;
        }
    }
}

// The editor's scroll bars are two colour scrollers in the note's colour, following a new colour.
TEST_F(EditorTest, TheScrollBarsTakeTheNoteColour)
{
    skptest::writeFile(path(QStringLiteral("Tinted.rtf")), "{\\rtf1\\ansi text}");
    auto document = open(QStringLiteral("Tinted.rtf"));
    ASSERT_TRUE(document);
    KTTextViewWindowController *c = controller(*document);
    ASSERT_TRUE(c->generateContentView());
    auto *vertical = qobject_cast<ColorScroller *>(c->textView()->verticalScrollBar());
    auto *horizontal = qobject_cast<ColorScroller *>(c->textView()->horizontalScrollBar());
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_FALSE(vertical->isVertical());
    EXPECT_TRUE(horizontal->isVertical()) << "the flag marks the scroller that lies horizontally";
    // A note without a colour of its own gives white scroll bars, and clearing the colour at the
    // end has to bring them back to that.
    EXPECT_EQ(vertical->color(), QColor(Qt::white));
    const platform::Color yellow = platform::Color::fromQColor(QColor(254, 243, 139));
    // The colour is changed while the editor is up, so the existing scroll bars must follow
    // without being built again.
    c->setBackgroundColor(yellow);
    EXPECT_EQ(vertical->color(), yellow.toQColor());
    EXPECT_EQ(horizontal->color(), yellow.toQColor());
    c->setBackgroundColor(std::nullopt);
    EXPECT_EQ(vertical->color(), QColor(Qt::white));
}
