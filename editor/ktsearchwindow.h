// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Find Notes panel: a search field over all text notes. Every change of the text searches
// every note (each note unfolds on a hit and marks it) and lists the notes that match; picking one
// brings it forward through a hook the application sets. Escape in the empty field, losing the
// focus or any menu opening fades the panel out and closes it; the last search stays in effect.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class KTDocument;
class QListWidget;

/// A search field whose Escape, when it is empty, ends the search.
class MySearchField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    /// Escape in the empty field; empty: the text is cleared instead.
    std::function<void()> searchShouldEnd;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class KTSearchWindow : public QWidget
{
    Q_OBJECT
public:
    /// The panel's level above the menus.
    static constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::WindowStaysOnTopHint;
    /// The fade, and the close after it, in milliseconds.
    static constexpr int kFadeMs = 100;
    static constexpr int kCloseMs = 200;

    /// Independent: a titled panel; otherwise a borderless one laid over `rect` (global).
    KTSearchWindow(const QRect &rect, bool independent);
    ~KTSearchWindow() override;

    /// Opens a panel (rectangle enlarged by 4 up and down over the menu), shows it with the focus in
    /// its field, and answers it; it deletes itself when it closes.
    static KTSearchWindow *openSearchWindow(bool independent, const QRect &rect);

    [[nodiscard]] QString stringValue() const { return m_stringValue; }
    /// Searches every note for `string` and lists the matches.
    void setStringValue(const QString &string);
    [[nodiscard]] MySearchField *searchBox() const { return m_searchBox; }
    [[nodiscard]] QListWidget *matchList() const { return m_matches; }
    /// The notes listed, in the order shown.
    [[nodiscard]] QList<KTDocument *> matches() const;

    /// What a listed note's line shows of its text: the match on its own line of the note, with a
    /// few words before it (from the start of a word) and what follows, "…" where it was cut.
    struct Excerpt {
        QString text;
        qsizetype matchStart = 0;
        qsizetype matchLength = 0;
        friend bool operator==(const Excerpt &, const Excerpt &) = default;
    };
    [[nodiscard]] static Excerpt excerpt(const QString &text, qsizetype location, qsizetype length);
    /// Item data of a listed note: its name, and its excerpt with the match's place.
    enum MatchRole { NameRole = Qt::UserRole, ExcerptRole, MatchStartRole, MatchLengthRole };

    /// Fades the panel out and closes it.
    void endSearch();
    [[nodiscard]] bool isEnding() const { return m_ending; }

    /// Brings a picked note forward (the application unfolds it); empty: the note's own expand.
    static void setOpenNoteHandler(std::function<void(KTDocument &document)> handler);
    /// The notes searched; empty: every note of the shared document controller.
    static void setNotesProvider(std::function<QList<KTDocument *>()> provider);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openMatch(int row);

    QString m_stringValue;
    MySearchField *m_searchBox;
    QListWidget *m_matches;
    QList<QPointer<KTDocument>> m_listed;
    bool m_ending = false;
};
