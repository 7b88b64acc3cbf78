// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/textchecking.h"

#include "editor/zoomtextview.h"
#include "platform/base/standardpaths.h"

#include <hunspell.hxx>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Spell checks the text showing in a view, marks misspelled words and links, picks typographic
// quotes for typed ones and turns typed web and mail addresses into links. Painting drives the
// checking: before a fully laid out text is painted, the blocks in sight whose user state differs
// from the current generation number are checked, given their marks as layout formats and stamped
// with that number. An edit resets the stamp of the blocks it touched, while a new dictionary,
// setting or document raises the number, so stale blocks are found at a later paint. Misspelled
// words go to a worker thread that prepares guesses, which a menu then takes or, failing that,
// works out on its own thread.
Q_LOGGING_CATEGORY(lcTextChecking, "skiffpane.editor.textchecking")

namespace {

// Both caches are emptied outright when they reach their limit, with no record of which entries
// are old; a dropped entry only costs working it out again.
constexpr int MaxCachedWords = 100000;
constexpr int MaxCachedSuggestions = 2000;
// Guesses take tens of milliseconds a word: a page of a note in another language would keep the
// worker busy for seconds, so only the newest words wait their turn.
constexpr int MaxPendingSuggestions = 32;
// The longest a menu waits for the worker's guesses before working them out itself.
constexpr auto SuggestionWait = std::chrono::seconds(2);
// Counted in UTF-16 units, and applied both when a word is learnt and when the list is read, so
// the list never gains a word that the next start would skip.
constexpr int MaxLearntWordLength = 100;
constexpr qint64 MaxPersonalListBytes = 4 * 1024 * 1024;
// A QTextFormat property that marks the formats this highlighter adds to a layout.
constexpr int SpellingProperty = QTextFormat::UserProperty + 0x5300;

// Single characters, words with a digit or one of _ @ / (identifiers, parts of addresses and
// paths) and words not starting with a letter are left unmarked. The length test comes first
// because front() needs a non-empty view.
bool worthChecking(QStringView word)
{
    if (word.size() < 2)
        return false;
    for (QChar c : word)
        if (c.isDigit() || c == u'_' || c == u'@' || c == u'/')
            return false;
    return word.front().isLetter();
}

// The dictionary spells with plain apostrophes; smart quotes type typographic ones.
constexpr QChar kTypographicApostrophe = u'\u2019';

QString withPlainApostrophes(const QString &word)
{
    return QString(word).replace(kTypographicApostrophe, u'\'');
}

// A dictionary that is not UTF-8 is spoken to in Latin-1, which has no typographic apostrophe, so
// the swap is made for UTF-8 only. A word typed with one is asked with a plain apostrophe, and a
// guess such as can't gets the typographic one back, so that taking it does not change the note's
// quote style.
QStringList guessesOf(Hunspell &hunspell, bool utf8, const QString &word)
{
    QStringList result;
    // Looked up as the spelling check reads the word; the guesses keep the apostrophe it was typed with.
    const bool typographic = utf8 && word.contains(kTypographicApostrophe);
    const QString asked = typographic ? withPlainApostrophes(word) : word;
    for (const std::string &s : hunspell.suggest(utf8 ? asked.toStdString() : asked.toLatin1().toStdString())) {
        QString guess = utf8 ? QString::fromStdString(s) : QString::fromLatin1(s.c_str());
        if (typographic)
            guess.replace(u'\'', kTypographicApostrophe);
        result << guess;
    }
    return result;
}

std::unique_ptr<Hunspell> openHunspell(const QString &affPath, const QString &dicPath)
{
    // The encoded names are temporaries that live until the end of this full expression, long
    // enough for the constructor; keeping their constData() in a variable first would leave it
    // dangling.
    return std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
}

} // namespace

// Hunspell is not safe to share between threads: the worker works out guesses with a dictionary of
// its own (read when it is first needed), and the main thread's keeps checking words meanwhile.
struct SpellChecker::Suggester {
    QString affPath;
    QString dicPath;
    bool utf8 = true;
    // Guards pending, running, guesses and stop. The paths and the utf8 flag are read by the
    // worker without it, so they must be set before the thread starts and not change afterwards.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QString> pending; // the next word first
    // Empty while the worker is idle. A word is in pending, then here, then a key of guesses.
    QString running;             // the word the worker works on
    QHash<QString, QStringList> guesses;
    bool stop = false;
    std::thread thread;

    ~Suggester()
    {
        {
            // The flag is set under the mutex: otherwise the worker could test it, find it false
            // and go to sleep just after the notification, and join() would wait forever.
            const std::lock_guard lock(mutex);
            stop = true;
            pending.clear();
        }
        changed.notify_all();
        // The thread exists only if something was prefetched. A guess already under way is
        // finished first, so destruction can take as long as one word.
        if (thread.joinable())
            thread.join();
    }

    // The caller must hold the mutex. Inserting a word that is already there replaces its guesses.
    void remember(const QString &word, const QStringList &result)
    {
        if (guesses.size() >= MaxCachedSuggestions)
            guesses.clear();
        guesses.insert(word, result);
    }

    void run()
    {
        std::unique_ptr<Hunspell> hunspell;
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate is tested before sleeping, so words queued before the thread got here
            // are not missed.
            changed.wait(lock, [this] { return stop || !pending.empty(); });
            if (stop)
                return;
            const QString word = pending.front();
            pending.pop_front();
            // Set before the lock is released, so that suggestions() and prefetchSuggestions() see
            // the word as taken and do not start it a second time.
            running = word;
            lock.unlock();
            // Opening the dictionary and guessing are slow and happen unlocked, so the main thread
            // can queue words or read finished guesses meanwhile.
            if (!hunspell)
                hunspell = openHunspell(affPath, dicPath);
            const QStringList result = guessesOf(*hunspell, utf8, word);
            lock.lock();
            running.clear();
            remember(word, result);
            // Menus, waitForPrefetch() and the worker wait on one condition variable for different
            // things; waking a single waiter could pick one whose condition still fails.
            changed.notify_all();
        }
    }
};

// ---------------------------------------------------------------------------------------------

QStringList SpellChecker::dictionaryFolders()
{
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

std::unique_ptr<SpellChecker> SpellChecker::open(const QString &affPath, const QString &dicPath)
{
    // Both files are tested here, so a .dic without its .aff yields null and the search for a
    // dictionary goes on to the next candidate.
    if (!QFileInfo(affPath).isReadable() || !QFileInfo(dicPath).isReadable())
        return nullptr;
    std::unique_ptr<SpellChecker> checker(new SpellChecker);
    checker->m_hunspell = openHunspell(affPath, dicPath);
    // Hyphens and case are dropped before comparing, so "UTF-8", "utf-8" and "UTF8" all count.
    checker->m_utf8 = QString::fromStdString(checker->m_hunspell->get_dict_encoding()).toUpper().remove(u'-') == u"UTF8";
    checker->m_language = QFileInfo(dicPath).completeBaseName();
    // The worker's settings are copied here, before the checker is handed out and so before
    // prefetchSuggestions() can start the thread.
    checker->m_suggester->affPath = affPath;
    checker->m_suggester->dicPath = dicPath;
    checker->m_suggester->utf8 = checker->m_utf8;
    return checker;
}

namespace {

std::unique_ptr<SpellChecker> loadSharedChecker();

QFuture<SpellChecker *> &sharedLoad()
{
    // The first caller starts the load on a pool thread and later callers get the same future. The
    // checker is a static inside the task, so the plain pointers handed out stay valid until the
    // program's statics are destroyed; the pointer is null when no dictionary was found.
    static QFuture<SpellChecker *> future = QtConcurrent::run([] {
        static const std::unique_ptr<SpellChecker> checker = loadSharedChecker();
        return checker.get();
    });
    return future;
}

} // namespace

// Blocks until the load is done; whenReady() is the way to wait without holding up the calling
// thread.
SpellChecker *SpellChecker::shared() { return sharedLoad().result(); }

// `ready` may be called before this returns, when the load is already finished, and it may be
// given null. If `context` is destroyed first, the watcher goes with it and `ready` is not called.
void SpellChecker::whenReady(QObject *context, std::function<void(SpellChecker *)> ready)
{
    QFuture<SpellChecker *> &future = sharedLoad();
    if (future.isFinished()) {
        ready(future.result());
        return;
    }
    auto *watcher = new QFutureWatcher<SpellChecker *>(context);
    QObject::connect(watcher, &QFutureWatcher<SpellChecker *>::finished, context,
                     [watcher, ready = std::move(ready)] {
                         ready(watcher->result());
                         // The watcher is still emitting its signal here, so it is deleted from
                         // the event loop and not at once.
                         watcher->deleteLater();
                     });
    // Set after connecting, so a load that finishes in between cannot have its signal missed.
    watcher->setFuture(future);
}

namespace {

std::unique_ptr<SpellChecker> loadSharedChecker()
{
    {
        QStringList wanted;
        for (QString language : QLocale::system().uiLanguages()) {
            language.replace(u'-', u'_');
            // "en-GB" adds "en_GB" and then "en", so the exact region is tried before the bare
            // language.
            wanted << language << language.section(u'_', 0, 0);
        }
        wanted << QStringLiteral("en_US") << QStringLiteral("en");
        // Language counts before folder: a preferred language in the last folder wins over a
        // lesser one in the first.
        for (const QString &language : std::as_const(wanted)) {
            for (const QString &folder : SpellChecker::dictionaryFolders()) {
                QDir dir(folder);
                QStringList names{language + QStringLiteral(".dic")};
                // A bare language also takes any region's dictionary, in name order: "de" tries
                // de.dic and then files such as de_AT.dic before de_DE.dic.
                if (!language.contains(u'_'))
                    names << dir.entryList({language + QStringLiteral("_*.dic")}, QDir::Files, QDir::Name);
                for (const QString &name : names) {
                    const QString dic = dir.filePath(name);
                    const QString aff = dic.chopped(4) + QStringLiteral(".aff");
                    if (auto c = SpellChecker::open(aff, dic)) {
                        qCDebug(lcTextChecking) << "spelling dictionary" << dic;
                        // Done before the checker is published through the future, so the accepted
                        // words are filled in without a lock.
                        c->loadPersonalWords();
                        return c;
                    }
                }
            }
        }
        qCWarning(lcTextChecking) << "** no spelling dictionary installed; spell checking is off";
        return std::unique_ptr<SpellChecker>();
    }
}

} // namespace

SpellChecker::SpellChecker() : m_suggester(std::make_unique<Suggester>()) {}

SpellChecker::~SpellChecker() = default;

// Asks the cache, then the accepted words, then the dictionary. Neither set is locked and the
// dictionary must not be shared, so calls have to stay on one thread.
bool SpellChecker::isCorrect(const QString &word) const
{
    if (const auto it = m_cache.constFind(word); it != m_cache.constEnd())
        return *it;
    if (m_accepted.contains(word))
        return true;
    std::string encoded;
    if (m_utf8) {
        // Only the dictionary sees the plain apostrophe; the cache and the accepted words are
        // keyed by the word as typed.
        encoded = withPlainApostrophes(word).toStdString();
    } else {
        for (QChar c : word)
            if (c.unicode() > 0xff)
                return true; // the dictionary cannot spell it: no judgement
        encoded = word.toLatin1().toStdString();
    }
    const bool correct = m_hunspell->spell(encoded);
    if (m_cache.size() > MaxCachedWords)
        m_cache.clear();
    m_cache.insert(word, correct);
    return correct;
}

QString SpellChecker::personalWordListPath()
{
    return platform::StandardPaths::dataHome() + QStringLiteral("/Skiffpane Spelling/words.txt");
}

void SpellChecker::ignoreWord(const QString &word)
{
    if (word.isEmpty())
        return;
    m_accepted.insert(word);
    // The cache is asked before m_accepted, so an earlier "misspelled" answer must be overwritten
    // or the word would stay marked. The entry in m_accepted makes the choice outlast an emptied
    // cache.
    m_cache.insert(word, true);
}

void SpellChecker::learnWord(const QString &word)
{
    const QString clean = word.trimmed();
    // The list holds one word a line, so a word with a line break inside would come back as two.
    if (clean.isEmpty() || clean.contains(u'\n') || clean.size() > MaxLearntWordLength)
        return;
    // The word is accepted before the file is touched: if writing fails, it still counts as
    // correct for this run.
    ignoreWord(clean);
    const QString path = personalWordListPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write((clean + u'\n').toUtf8()) < 0)
        qCWarning(lcTextChecking).noquote() << "** could not add to the personal word list" << path << file.errorString();
}

void SpellChecker::loadPersonalWords()
{
    QFile file(personalWordListPath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPersonalListBytes) {
        qCWarning(lcTextChecking).noquote() << "** the personal word list cannot be read:" << file.fileName();
        return;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Trimming also removes the carriage return of a list saved with Windows line ends.
        const QString word = QString::fromUtf8(line).trimmed();
        if (!word.isEmpty() && word.size() <= MaxLearntWordLength)
            m_accepted.insert(word);
    }
}

// Takes finished guesses if there are any. A word the worker is on is waited for, up to the time
// limit; any other word does not wait and is worked out here with the main dictionary.
QStringList SpellChecker::suggestions(const QString &word) const
{
    Suggester &s = *m_suggester;
    {
        std::unique_lock lock(s.mutex);
        // Working them out again here would take as long as what is left of the worker's turn.
        s.changed.wait_for(lock, SuggestionWait, [&] { return s.running != word; });
        if (const auto it = s.guesses.constFind(word); it != s.guesses.constEnd())
            return *it;
        // Taken off the queue, since its guesses are about to be worked out here.
        if (s.running != word)
            std::erase(s.pending, word);
    }
    // Runs unlocked, so the worker can go on with other words using its own dictionary.
    const QStringList result = guessesOf(*m_hunspell, m_utf8, word);
    const std::lock_guard lock(s.mutex);
    s.remember(word, result);
    return result;
}

void SpellChecker::prefetchSuggestions(const QStringList &words)
{
    Suggester &s = *m_suggester;
    {
        const std::lock_guard lock(s.mutex);
        // Walked backwards because each word is pushed to the front: with x pending, the words a,
        // b, c give the queue a, b, c, x. A word already waiting is moved up, not queued twice.
        for (auto it = words.crbegin(); it != words.crend(); ++it) {
            if (s.guesses.contains(*it) || s.running == *it)
                continue;
            std::erase(s.pending, *it);
            s.pending.push_front(*it);
        }
        // Drops from the back, where the oldest requests are. A dropped word loses nothing but its
        // head start, as suggestions() works it out on demand.
        while (s.pending.size() > size_t(MaxPendingSuggestions))
            s.pending.pop_back();
        if (s.pending.empty())
            return;
        // Started with the first word that needs guesses. The new thread blocks on the mutex until
        // this scope releases it.
        if (!s.thread.joinable())
            s.thread = std::thread([&s] { s.run(); });
    }
    s.changed.notify_all();
}

// True once the word's guesses have been worked out, even if there turned out to be none.
bool SpellChecker::hasSuggestions(const QString &word) const
{
    const std::lock_guard lock(m_suggester->mutex);
    return m_suggester->guesses.contains(word);
}

bool SpellChecker::waitForPrefetch(int timeoutMs) const
{
    Suggester &s = *m_suggester;
    std::unique_lock lock(s.mutex);
    // True when nothing is queued or being worked on, false when the time runs out first.
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return s.pending.empty() && s.running.isEmpty(); });
}

// ---------------------------------------------------------------------------------------------

NoteTextHighlighter::NoteTextHighlighter(ZoomTextView *view, SpellChecker *checker)
    : QObject(view), m_view(view), m_checker(checker)
{
    // A load that is already finished calls back right here, inside the constructor. With a null
    // result m_checker stays null and check() marks links only.
    if (!m_checker) {
        SpellChecker::whenReady(this, [this](SpellChecker *ready) {
            m_checker = ready;
            clearAll();
        });
    }
    view->viewport()->installEventFilter(this);
    // What shows is checked once the text is laid out to its end (see eventFilter).
    connect(view, &ZoomTextView::laidOut, this, [this] {
        if (m_view)
            m_view->viewport()->update();
    });
    connect(view->document(), &QTextDocument::contentsChange, this, &NoteTextHighlighter::contentsChange);
    connect(view, &ZoomTextView::documentChanged, this, [this](QTextDocument *document) {
        connect(document, &QTextDocument::contentsChange, this, &NoteTextHighlighter::contentsChange);
        // The new document's blocks may carry stamps from an earlier showing; raising the number
        // makes them count as unchecked.
        ++m_generation;
    });
}

NoteTextHighlighter::~NoteTextHighlighter() = default;

void NoteTextHighlighter::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    clearAll();
}

bool NoteTextHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    // A block given its marks is laid out again, and with the rest of a long text not laid out yet
    // that runs on to the end of the text: the marks wait for the slices of the layout.
    if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport() && m_view->isLaidOut())
        checkVisibleBlocks();
    // The event is passed on, and since a filter runs before the widget's own handler, the marks
    // set above already show in this paint.
    return QObject::eventFilter(watched, event);
}

void NoteTextHighlighter::checkVisibleBlocks()
{
    if (!m_view)
        return;
    QTextDocument *document = m_view->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int first = layout->hitTest(m_view->documentPointForViewportPoint(QPoint(0, 0)), Qt::FuzzyHit);
    const int last
        = layout->hitTest(m_view->documentPointForViewportPoint(QPoint(0, m_view->viewport()->height())), Qt::FuzzyHit);
    // A hit test that finds nothing gives -1, which is raised to 0, the first block.
    QTextBlock block = document->findBlock(std::max(0, first));
    // One past the last block in sight; after the document's final block this is an invalid block,
    // and the loop's isValid() test ends it.
    const QTextBlock end = document->findBlock(std::max(0, last)).next();
    QStringList misspelled;
    for (; block.isValid() && block != end; block = block.next())
        if (block.userState() != m_generation)
            check(block, misspelled);
    // The guesses for what shows are ready before a menu asks for them.
    if (m_checker && !misspelled.isEmpty())
        m_checker->prefetchSuggestions(misspelled);
}

// Replaces all the block's marks with fresh ones and adds each misspelled word to `misspelled`
// once. The marks are layout formats, an overlay on the document's own character formats, so they
// do not become part of the note's text or its undo steps.
void NoteTextHighlighter::check(QTextBlock &block, QStringList &misspelled)
{
    QList<QTextLayout::FormatRange> formats;
    // Links show as links, whoever made them.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().isAnchor())
            continue;
        QTextLayout::FormatRange range;
        // Layout formats count from the start of the block, fragments from the start of the
        // document.
        range.start = fragment.position() - block.position();
        range.length = fragment.length();
        range.format.setForeground(QGuiApplication::palette().color(QPalette::Link));
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    if (m_enabled && m_checker) {
        const QString text = block.text();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        int start = 0;
        while (finder.toNextBoundary() >= 0) {
            const int end = int(finder.position());
            // Boundaries also fall at the ends of spaces and punctuation; EndOfItem picks those
            // that close a word. In "a cat" they come at 1, 2 and 5: "a" is too short to check, 2
            // only moves the start, and 5 yields "cat" from 2 to 5.
            if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
                const QStringView word = QStringView(text).mid(start, end - start);
                if (worthChecking(word) && !m_checker->isCorrect(word.toString())) {
                    if (!misspelled.contains(word))
                        misspelled.append(word.toString());
                    QTextLayout::FormatRange range;
                    range.start = start;
                    range.length = end - start;
                    range.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                    range.format.setUnderlineColor(Qt::red);
                    range.format.setProperty(SpellingProperty, true);
                    formats.append(range);
                }
            }
            start = end;
        }
    }
    // While this is set, contentsChange() ignores what it is told; a change reported from the
    // marking itself would otherwise reset the stamp, and the block would be checked again at
    // every paint.
    m_formatting = true;
    const bool hadFormats = !block.layout()->formats().isEmpty();
    block.layout()->setFormats(formats);
    block.setUserState(m_generation);
    // Old marks that are now gone need a new layout as much as new ones do; a block with none
    // before or after is spared it.
    if (hadFormats || !formats.isEmpty())
        m_view->document()->markContentsDirty(block.position(), block.length());
    m_formatting = false;
}

// Start and length within the block, as left by its last check; the property tells spelling marks
// from link marks.
QList<std::pair<int, int>> NoteTextHighlighter::misspelledRanges(const QTextBlock &block)
{
    QList<std::pair<int, int>> ranges;
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        if (r.format.hasProperty(SpellingProperty))
            ranges.append({r.start, r.length});
    return ranges;
}

// Removes no marks itself: raising the number makes every stamp stale, and the requested repaint
// checks the blocks in sight. The others keep their old marks until they are scrolled into view.
void NoteTextHighlighter::clearAll()
{
    ++m_generation;
    if (m_view)
        m_view->viewport()->update();
}

void NoteTextHighlighter::contentsChange(int position, int removed, int added)
{
    if (m_formatting || !m_view)
        return;
    Q_UNUSED(removed);
    QTextDocument *document = m_view->document();
    QTextBlock block = document->findBlock(position);
    // With `added` 0, as after a deletion, this still covers the block at `position`, whose words
    // may have been joined.
    const QTextBlock end = document->findBlock(position + added).next();
    for (; block.isValid() && block != end; block = block.next())
        block.setUserState(-1);
}

// ---------------------------------------------------------------------------------------------

QString TextSubstitution::smartQuote(QChar typed, QChar previous)
{
    // A quote opens at the start of the text (null previous character), after a space, and after
    // an opening bracket, opening quote, hyphen or dash; elsewhere it closes, which also gives the
    // apostrophe in don't its right form.
    const bool opening = previous.isNull() || previous.isSpace() || QStringLiteral("([{<\u201C\u2018-\u2013\u2014").contains(previous);
    if (typed == u'"')
        return QString(opening ? QChar(0x201C) : QChar(0x201D));
    if (typed == u'\'')
        return QString(opening ? QChar(0x2018) : QChar(0x2019));
    return QString(typed);
}

// Looks back from `end`, which must lie within 0 and the text's length, to the last white space.
// For "see W," with a nine-character W and end 14, start stops at 4, the comma moves end back to
// 13, and the link is 4 with length 9. A space just before `end` leaves an empty word and no link.
std::optional<TextSubstitution::DetectedLink> TextSubstitution::linkBefore(const QString &text, int end)
{
    int start = end;
    while (start > 0 && !text.at(start - 1).isSpace())
        --start;
    while (end > start && QStringLiteral(".,;:!?)]}'\"\u201D\u2019>").contains(text.at(end - 1)))
        --end;
    const QString word = text.mid(start, end - start);
    static const QRegularExpression email(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    QString url;
    if ((word.startsWith(u"http://", Qt::CaseInsensitive) && word.size() > 7)
        || (word.startsWith(u"https://", Qt::CaseInsensitive) && word.size() > 8))
        url = word;
    else if (word.startsWith(u"www.", Qt::CaseInsensitive) && word.indexOf(u'.', 4) > 4)
        url = QStringLiteral("http://") + word;
    else if (email.match(word).hasMatch())
        url = QStringLiteral("mailto:") + word;
    if (url.isEmpty())
        return std::nullopt;
    return DetectedLink{start, end - start, url};
}

void TextSubstitution::detectLinkBefore(QTextCursor cursor)
{
    const QTextBlock block = cursor.block();
    // Positions are turned into block offsets for the search and back again below.
    const auto link = linkBefore(block.text(), cursor.position() - block.position());
    if (!link)
        return;
    QTextCursor range(cursor.document());
    range.setPosition(block.position() + link->start);
    range.setPosition(block.position() + link->start + link->length, QTextCursor::KeepAnchor);
    // With the anchor at the start, charFormat() reads the character before the range's end. A
    // link already there keeps its target.
    if (range.charFormat().isAnchor())
        return;
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(link->url);
    // Merging adds the link properties and leaves the font, colour and other formats of the text
    // as they are.
    range.mergeCharFormat(f);
}
