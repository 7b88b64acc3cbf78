// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editor's side of note text conversion: stored pictures become picture cells when a text is
// shown and go back to stored attachments when it is saved; note text goes to the clipboard and to
// drags in the note's own archive and in the standard types other programs read, and comes back
// from them in a fixed order of preference.
//
// Clipboard types (MIME): the note archive (NoteTextMimeType, a versioned CBOR map read by a
// strict decoder), text/rtf (also read as application/rtf), text/html, text/plain, and for a single
// picture image/png, image/tiff and text/uri-list of the picture written into a private folder of
// this run. Read also: text/x-moz-url link lists, text/uri-list of local picture files, any image.

#include "editor/ktgraphicattachmentcell.h"
#include "platform/text/attributedstring.h"

#include <QFont>
#include <QMimeData>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTextDocument;
class QThread;
class GraphicResizableTextView;

/// Where the editor gets the defaults of plain text it inserts; the application installs them.
struct NoteTextDefaults {
    std::function<std::optional<QFont>()> defaultFont;
    std::function<std::optional<QColor>()> defaultTextColor;
    std::function<bool()> forcePlainText;

    [[nodiscard]] static NoteTextDefaults &shared();
};

/// Clipboard or drag data written by the editor: it also carries the picture cells whose files it
/// promises, so that the destination in this process asks this data and no other.
class NoteTextMimeData : public QMimeData
{
    Q_OBJECT
public:
    QList<CellPtr> promisedCells;
};

class NoteTextConverter
{
public:
    static inline const QString NoteTextMimeType = QStringLiteral("application/x-skiffpane-notetext");
    static constexpr int ArchiveVersion = 1;
    /// Caps on the archive decoder: the whole archive, one stored item, and the number of items.
    static constexpr qsizetype MaxArchiveBytes = 256 * 1024 * 1024;
    static constexpr qsizetype MaxItemBytes = 64 * 1024 * 1024;
    static constexpr qsizetype MaxAttachments = 10000;
    /// Files read from a file-name drop or paste are capped at this size.
    static constexpr qint64 MaxDroppedFileBytes = 64 * 1024 * 1024;

    // Editor form in a document.
    /// Shows `text` in `view`'s document with its stored pictures as cells bound to `view`.
    static void setEditorText(GraphicResizableTextView &view, const platform::AttributedString &text);
    /// The costly half of setEditorText, on any thread: a document of `text` with its pictures as
    /// cells bound to no view, not laid out, living in `thread` (the thread of the view that will
    /// show it).
    [[nodiscard]] static std::unique_ptr<QTextDocument> editorDocument(const platform::AttributedString &text,
                                                                       QThread *thread);
    /// The rest, in the view's thread: `view` shows `document` (from editorDocument) as it would
    /// show its text after setEditorText, and owns it.
    static void adoptEditorDocument(GraphicResizableTextView &view, std::unique_ptr<QTextDocument> document);
    /// Qt draws a list item's marker in the room its indents leave before the first line: an item
    /// between `from` and `to` with too little (lists from other programs often have no indent)
    /// gets Qt's block indent, which only the view lays out; the note's file keeps its own indents.
    static void makeRoomForListMarkers(QTextDocument &document, int from, int to);
    /// Makes picture cells of the pictures between `from` and `to` (images from the file, or cells
    /// carried by PictureAttachment); binds them to `view` when given. Undoable when the caller's edit
    /// block is open.
    static void convertPictures(QTextDocument &document, int from, int to, GraphicResizableTextView *view);
    /// The document text as the note file stores it.
    [[nodiscard]] static platform::AttributedString storedText(const QTextDocument &document);
    /// The text between two positions with its cells carried as PictureAttachment (for the clipboard).
    [[nodiscard]] static platform::AttributedString editorText(const QTextDocument &document, int from, int to);
    /// The picture cells of the characters between two positions, in text order.
    [[nodiscard]] static QList<CellPtr> cellsInRange(const QTextDocument &document, int from, int to);
    /// Every picture cell of the document with its position.
    [[nodiscard]] static QList<std::pair<int, CellPtr>> cellPositions(const QTextDocument &document);

    // The forms of a text (in editor form) for other programs.
    [[nodiscard]] static QString convertAttributedStringToString(const platform::AttributedString &text);
    [[nodiscard]] static QByteArray convertAttributedStringToRTF(const platform::AttributedString &text);
    [[nodiscard]] static QString convertAttributedStringToHTML(const platform::AttributedString &text);

    // The note archive.
    [[nodiscard]] static QByteArray archive(const platform::AttributedString &text);
    /// Nothing when the data is not a readable archive of this version within the caps.
    [[nodiscard]] static std::optional<platform::AttributedString> unarchive(const QByteArray &data);

    /// Clipboard data for `text` (editor form).
    [[nodiscard]] static NoteTextMimeData *mimeData(const platform::AttributedString &text);
    /// Whether `data` holds something the editor can insert.
    [[nodiscard]] static bool canRead(const QMimeData *data);

    /// What a paste or drop inserts: nothing, a plain string (Shift or Alt held), or a text.
    using ReadResult = std::variant<std::monostate, QString, platform::AttributedString>;
    struct ReadContext {
        Qt::KeyboardModifiers modifiers;
        /// True for a drop that carries drop information (the edge strips).
        bool isDrop = false;
        /// The font typed text takes where the text goes; pasted HTML that names no font, size or
        /// trait takes it from here (without it, from the plain-text attributes).
        std::optional<platform::Font> typingFont = std::nullopt;
    };
    [[nodiscard]] static ReadResult readText(const QMimeData *data, const ReadContext &context);

    /// Writes the files `data` promised into `folder`; the names written.
    [[nodiscard]] static QStringList namesOfPromisedFilesDroppedAtDestination(const QString &folder,
                                                                              const QMimeData *data);
    /// The private folder of this run that promised and dragged files are written into (0700).
    [[nodiscard]] static QString privateFolder();

    /// Whether the file at `path` is a picture this build can read.
    [[nodiscard]] static bool fileIsPicture(const QString &path);
    /// A one-character text holding a new cell for the image in `data`; nothing for no image.
    [[nodiscard]] static std::optional<platform::AttributedString>
    attributedStringFromImageData(const QByteArray &data, const QString &originalPath = {});
    [[nodiscard]] static platform::AttributedString attributedStringFromImage(const QImage &image,
                                                                             const QString &originalPath = {});

    /// The attributes of plain text pasted into a note.
    [[nodiscard]] static platform::TextAttributes plainTextAttributes();
};
