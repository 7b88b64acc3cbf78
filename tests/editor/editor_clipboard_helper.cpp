// SPDX-License-Identifier: GPL-3.0-or-later
// skp-e2e-editor-clipboard: the note editor against the real X clipboard, for editor_clipboard.sh.
//   editor-clipboard paste         pastes the clipboard into an empty note and prints one line:
//                                  text=<plain text> pictures=<n> bold=<0|1> link=<first link>
//   editor-clipboard copy-picture  copies a note's one picture, prints "ready", and keeps the
//                                  clipboard until it is killed (or 60 s pass)
//   editor-clipboard copy-text     the same for "Bold text" with "Bold" in bold

#include "appsupport/xattr.h"
#include "editor/ktnotetextview.h"
#include "editor/notetextconverter.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QImage>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>

using platform::AttributedString;
using platform::TextAttributes;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    KTNoteTextView view;
    view.resize(400, 300);
    view.show();

    if (mode == u"paste") {
        view.paste();
        const AttributedString text = view.noteText();
        int pictures = 0;
        bool bold = false;
        QString link;
        for (const auto &[index, attachment] : text.attachments())
            pictures += attachment->fileWrapper().regularFileContents().isEmpty() ? 0 : 1;
        for (const auto &run : text.runs()) {
            bold = bold || (run.attributes->font && run.attributes->font->bold);
            if (link.isEmpty() && run.attributes->link)
                link = *run.attributes->link;
        }
        QString plain = text.string();
        plain.remove(QChar::ObjectReplacementCharacter);
        std::printf("text=%s pictures=%d bold=%d link=%s\n", qPrintable(plain.trimmed()), pictures, int(bold),
                    qPrintable(link));
        return 0;
    }
    if (mode == u"copy-picture" || mode == u"copy-text") {
        AttributedString text;
        if (mode == u"copy-picture") {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 40));
            text = NoteTextConverter::attributedStringFromImage(image);
        } else {
            text = AttributedString(QStringLiteral("Bold"), TextAttributes{.font = platform::Font{.bold = true}});
            text.append(AttributedString(QStringLiteral(" text")));
        }
        view.setTextCursor(QTextCursor(view.document()));
        view.pasteText(text);
        view.selectAll();
        view.copy();
        std::printf("ready\n");
        std::fflush(stdout);
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    std::fprintf(stderr, "usage: editor-clipboard paste|copy-picture|copy-text\n");
    return 2;
}
