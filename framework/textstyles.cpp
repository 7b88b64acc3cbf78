// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/textstyles.h"

#include "framework/attributedstringserialization.h"
#include "platform/text/fontcatalog.h"
#include "platform/data/userdefaults.h"

#include <QFontDatabase>

using platform::Color;

namespace {

// Builds text attributes from the general system font and a colour. The role functions go through
// preset(), which pairs systemFont() with an opaque generic grey and makes the font bold unless
// told otherwise. timeStampAttributes() fills the text-view form instead, and
// plainTextAttributes() reads an archive from the user defaults before falling back to a fixed
// style.
CTAttributes preset(double size, double grey, bool bold = true)
{
    CTAttributes a;
    a.font = Style::systemFont(size, bold);
    a.foregroundColor = Color::genericRGB(grey, grey, grey, 1.0);
    return a;
}

} // namespace

CTFont Style::systemFont(double size, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(bold);
    font.setPointSizeF(size);
    // The name is taken after the weight and size are set, so the lookup asks for the bold face
    // when bold is wanted.
    const QString name = platform::postScriptNameOfFont(font);
    if (auto face = platform::installedFontFace(name))
        return CTFont(*face, size);
    // Without an installed face of that name, the font is described by hand from what Qt reports,
    // with the weight following the flag.
    return CTFont({name, font.family(), font.styleName(), {}, bold ? QFont::Bold : QFont::Normal, false}, size);
}

CTAttributes Style::standardDetailedAttributes() { return preset(12, 0.5, false); }
CTAttributes Style::checkboxDetailedAttributes() { return preset(14, 0.5); }
CTAttributes Style::ubiquitousAttributes() { return preset(16, 0.233); }
CTAttributes Style::folderAttributes() { return preset(16, 0.333); }
CTAttributes Style::whiteFolderAttributes() { return preset(22, 0.333); }
CTAttributes Style::folderDetailedAttributes() { return preset(16, 1.0); }
CTAttributes Style::navigationBarAttributes() { return preset(18, 1.0); }
CTAttributes Style::alarmDateAttributes() { return preset(11, 1.0); }
CTAttributes Style::alarmTimeAttributes() { return preset(20, 0.0); }
CTAttributes Style::alarmAMPMAttributes() { return preset(13, 0.5); }
CTAttributes Style::iCloudStatusDetailedAttributes() { return preset(12, 0.5); }

platform::TextAttributes Style::timeStampAttributes()
{
    platform::TextAttributes a;
    const CTFont font = systemFont(14, true);
    a.font = platform::Font{font.postScriptName(), 14, true};
    a.foregroundColor = Color::calibratedWhite(1.0, 1.0);
    return a;
}

CTAttributes Style::plainTextAttributes()
{
    const QByteArray stored = platform::UserDefaults::standard().dataForKey(PlainTextStyleViewControllerTextAttributes);
    if (!stored.isEmpty()) {
        // The length check comes before attributesAt(0), since an empty text has no first
        // character; unreadable data also falls through to the default below.
        if (auto text = Serialization::attributedStringFromData(stored); text && text->length() > 0)
            return MacSerialization::CTAttributesFromNSAttributes(text->attributesAt(0));
    }
    CTAttributes a;
    a.font = systemFont(18.0, false);
    a.foregroundColor = Color::calibratedRGB(0, 0, 0, 1);
    return a;
}
