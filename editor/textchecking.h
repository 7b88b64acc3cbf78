// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text checking of the note editor: spelling (Hunspell with the system's dictionaries), link
// detection, and smart quotes and dashes. The other settings a note editor keeps (grammar, data
// detection, text replacement, spelling correction, smart insert and delete) have no service on
// this desktop: they are kept and saved, and change nothing.
//
// Named for what it does, not for one class: the settings, spell checker, highlighter and link
// detection of text checking belong together.

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Hunspell;
class QTextDocument;
class QTextBlock;
class QTextCursor;
class ZoomTextView;

struct TextCheckingSettings {
    bool continuousSpellChecking = true;
    bool automaticSpellingCorrection = false;
    bool grammarChecking = false;
    bool automaticLinkDetection = true;
    bool automaticQuoteSubstitution = false;
    bool automaticDashSubstitution = false;
    bool automaticDataDetection = false;
    bool automaticTextReplacement = false;
    bool smartInsertDelete = true;

    friend bool operator==(const TextCheckingSettings &, const TextCheckingSettings &) = default;
};

/// One Hunspell dictionary, shared by every editor of the run.
class SpellChecker
{
public:
    /// The checker for the user's language (the first of the UI languages with a dictionary
    /// installed), else English; null when no dictionary is installed. Waits for the dictionary.
    [[nodiscard]] static SpellChecker *shared();
    /// Calls `ready` on the main thread with shared() once the dictionary is read (at once when it
    /// is); the first call reads it on a worker thread, so that no editor waits for it.
    static void whenReady(QObject *context, std::function<void(SpellChecker *)> ready);
    /// A checker for the dictionary at `affPath`/`dicPath`; null when they cannot be read.
    [[nodiscard]] static std::unique_ptr<SpellChecker> open(const QString &affPath, const QString &dicPath);
    /// The folders searched for dictionaries.
    [[nodiscard]] static QStringList dictionaryFolders();
    ~SpellChecker();

    [[nodiscard]] bool isCorrect(const QString &word) const;
    /// The dictionary's guesses for a word: those worked out ahead (prefetchSuggestions) or for an
    /// earlier call, else worked out now (tens of milliseconds). One being worked out ahead is
    /// waited for.
    [[nodiscard]] QStringList suggestions(const QString &word) const;
    /// Works out the guesses for `words` on a worker thread with a dictionary of its own, so that
    /// the menu over a misspelled word shows at once. The words of the latest call go first; the
    /// oldest of a long backlog are dropped.
    void prefetchSuggestions(const QStringList &words);
    /// Whether the guesses for `word` are worked out.
    [[nodiscard]] bool hasSuggestions(const QString &word) const;
    /// Waits (at most `timeoutMs`) until the worker has nothing left to do; false on timeout.
    bool waitForPrefetch(int timeoutMs) const;
    /// Counts the word as spelled right for the rest of the run.
    void ignoreWord(const QString &word);
    /// Counts the word as spelled right from now on: it joins the personal word list.
    void learnWord(const QString &word);
    /// The personal word list: one word a line, in "$XDG_DATA_HOME/Skiffpane Spelling/words.txt".
    [[nodiscard]] static QString personalWordListPath();
    /// Words learnt (from the personal list) are added to the dictionary.
    void loadPersonalWords();
    [[nodiscard]] QString language() const { return m_language; }

private:
    struct Suggester;
    SpellChecker();
    std::unique_ptr<Hunspell> m_hunspell;
    QString m_affPath;
    QString m_dicPath;
    const std::unique_ptr<Suggester> m_suggester;
    bool m_utf8 = true;
    QString m_language;
    mutable QHash<QString, bool> m_cache;
    QSet<QString> m_accepted;
};

/// Shows links (underlined, in the link colour) and underlines misspelled words of a view's
/// document, as layout formats that the note text never stores. Blocks are checked when they are
/// about to be painted, so opening a long note costs nothing until its text shows; an edit checks
/// its block again.
class NoteTextHighlighter : public QObject
{
    Q_OBJECT
public:
    /// Without a checker, it takes the shared one once its dictionary is read.
    NoteTextHighlighter(ZoomTextView *view, SpellChecker *checker = nullptr);
    ~NoteTextHighlighter() override;

    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    /// Checks the blocks in the visible part of the view now.
    void checkVisibleBlocks();
    /// Checks every block again (after a word was learnt or ignored).
    void recheck() { clearAll(); }
    /// The misspelled ranges of a block (in block positions), as last checked.
    [[nodiscard]] static QList<std::pair<int, int>> misspelledRanges(const QTextBlock &block);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Marks the block's misspelled words; adds them to `misspelled`.
    void check(QTextBlock &block, QStringList &misspelled);
    void clearAll();
    void contentsChange(int position, int removed, int added);

    QPointer<ZoomTextView> m_view;
    SpellChecker *m_checker;
    bool m_enabled = true;
    bool m_formatting = false;
    int m_generation = 1;
};

namespace TextSubstitution {

/// The character a typed quote becomes after `previous` (QChar() at a paragraph start).
[[nodiscard]] QString smartQuote(QChar typed, QChar previous);
/// A link found in the word that ends at `end` of `text`: its range and the URL it opens.
struct DetectedLink {
    int start = 0;
    int length = 0;
    QString url;
};
[[nodiscard]] std::optional<DetectedLink> linkBefore(const QString &text, int end);
/// Applies link detection to the word before `cursor` (one undoable edit).
void detectLinkBefore(QTextCursor cursor);

} // namespace TextSubstitution
