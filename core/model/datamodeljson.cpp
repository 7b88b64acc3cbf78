// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON record of a model, and the state of a new note or folder item.
#include "core/model/datamodel.h"

#include "core/model/modellog.h"
#include "core/model/numbers.h"
#include "settings/settings.h"
#include "themes/theme.h"
#include "themes/thememanager.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

using namespace DataModelNumbers;
using platform::Point;
using platform::Size;

namespace {

const QString kMiniKey = QStringLiteral("miniktskp");
const QString kTitleKey = QStringLiteral("ktskp");

// A string member; any other JSON type counts as absent.
std::optional<QString> stringMember(const QJsonObject &d, const QString &key)
{
    const QJsonValue v = d.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

Point finitePoint(Point p)
{
    return {platform::finiteOr(toFloat(p.x)), platform::finiteOr(toFloat(p.y))};
}

} // namespace

QJsonObject DataModel::dictionaryRepresentation() const
{
    QJsonObject d;
    d.insert(QStringLiteral("anchor"), qint64(anchor()));
    d.insert(QStringLiteral("windowWidth"), roundedFloat(m_windowSize.width));
    d.insert(QStringLiteral("windowHeight"), roundedFloat(m_windowSize.height));
    d.insert(QStringLiteral("detached"), m_detached);
    d.insert(QStringLiteral("expanded"), m_expanded);
    d.insert(QStringLiteral("vertical"), m_vertical);
    d.insert(QStringLiteral("headerPositionX"), roundedFloat(m_headerPosition.x));
    d.insert(QStringLiteral("headerPositionY"), roundedFloat(m_headerPosition.y));
    d.insert(QStringLiteral("locationX"), locationText(m_location.x));
    d.insert(QStringLiteral("locationY"), locationText(m_location.y));
    if (!m_bookmarkData.isEmpty())
        d.insert(QStringLiteral("bookmarkData"), base64Lines(m_bookmarkData));
    if (!m_sortKey.isNull())
        d.insert(QStringLiteral("sortKey"), m_sortKey);
    d.insert(QStringLiteral("folderStackType"), m_folderStackType);
    d.insert(QStringLiteral("ascending"), m_ascending);
    d.insert(QStringLiteral("screenIndex"), qint64(std::min<quint64>(m_screenIndex, std::numeric_limits<qint64>::max())));
    if (m_theme) {
        const QString key = ThemeManager::sharedManager().keyForTheme(*m_theme);
        if (!key.isEmpty())
            d.insert(QStringLiteral("themeKey"), key);
        if (!m_theme->identifier().isEmpty())
            d.insert(QStringLiteral("themeID"), m_theme->identifier());
    }
    return d;
}

QByteArray DataModel::jsonData() const
{
    return QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> DataModel::dictionaryFromJsonData(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void DataModel::loadFromJsonString(const QString &text)
{
    if (const std::optional<QJsonObject> d = dictionaryFromJsonData(text.toUtf8()))
        loadFromDictionary(*d);
    else
        qCWarning(lcModel) << "note state is no JSON object; keeping the state as it was";
}

void DataModel::loadFromJsonData(const QByteArray &data)
{
    loadFromDictionary(dictionaryFromJsonData(data).value_or(QJsonObject()));
}

void DataModel::loadFromDictionary(const QJsonObject &d)
{
    setWindowSize({toFloat(numberValue(d.value(QStringLiteral("windowWidth")))),
                   toFloat(numberValue(d.value(QStringLiteral("windowHeight"))))});
    // Loading never folds a note: only the detached state unfolds it.
    m_detached = boolValue(d.value(QStringLiteral("detached")));
    if (m_detached)
        m_expanded = true;
    m_vertical = boolValue(d.value(QStringLiteral("vertical")));
    m_headerPosition = {toFloat(numberValue(d.value(QStringLiteral("headerPositionX")))),
                        toFloat(numberValue(d.value(QStringLiteral("headerPositionY"))))};
    m_location = {toFloat(numberValue(d.value(QStringLiteral("locationX")))),
                  toFloat(numberValue(d.value(QStringLiteral("locationY"))))};
    const bool legacy = d.contains(QStringLiteral("headerOrigin"));
    // Fractions outside the edge frame would put the tab off every screen; legacy records hold
    // global points here, converted below.
    if (!legacy)
        m_location = {std::clamp(m_location.x, 0.0, 1.0), std::clamp(m_location.y, 0.0, 1.0)};
    // A negative index is no screen: the first one.
    m_screenIndex = quint64(std::max<qint64>(0, integerValue(d.value(QStringLiteral("screenIndex")))));

    const std::optional<QString> bookmark = stringMember(d, QStringLiteral("bookmarkData"));
    // The default decoding skips what is not Base64, the line breaks among it.
    m_bookmarkData = bookmark ? QByteArray::fromBase64(bookmark->toLatin1()) : QByteArray();
    m_unresolved = false;

    setSortKey(stringMember(d, QStringLiteral("sortKey")).value_or(QString()));
    setFolderStackType(integerValue(d.value(QStringLiteral("folderStackType"))));
    setAscending(boolValue(d.value(QStringLiteral("ascending"))));

    if (std::optional<QString> key = stringMember(d, QStringLiteral("themeKey"))) {
        // Title themes come in two variants: the current setting picks the one shown.
        const bool mini = Settings::shared().miniFolderTitle();
        if (*key == kMiniKey && !mini)
            key = kTitleKey;
        else if (*key == kTitleKey && mini)
            key = kMiniKey;
        setTheme(ThemeManager::sharedManager().themeForKey(*key));
        if (m_theme) {
            if (const std::optional<QString> identifier = stringMember(d, QStringLiteral("themeID")))
                m_theme->setIdentifier(*identifier);
            const QUrl url = folderURL();
            m_theme->setTitle(url.isEmpty() ? QString() : QFileInfo(url.toLocalFile()).completeBaseName());
            if (!m_bookmarkData.isEmpty())
                updateThemeUserInfo();
        }
    }

    if (legacy) {
        m_headerPosition = finitePoint(platform::pointFromString(d.value(QStringLiteral("headerOrigin")).toString()));
        const Point absolute = m_location;
        const KTAnchor recorded = integerValue(d.value(QStringLiteral("anchor")));
        const QList<platform::Screen> screens = platform::Screen::screens();
        bool placed = false;
        for (qsizetype i = 0; i < screens.size() && !placed; ++i) {
            if (screens.at(i).frame().contains(absolute)) {
                setNearestLocationTo(m_headerPosition, screens.at(i), recorded);
                m_screenIndex = quint64(i);
                placed = true;
            }
        }
        // A location on no screen (a screen since gone, or a damaged record) would leave the
        // tab on no edge and off every screen: the nearest edge of its screen, or of the first.
        if (!placed)
            setNearestLocationTo(m_headerPosition, screen(), recorded);
        setWindowSize(platform::sizeFromString(d.value(QStringLiteral("windowSize")).toString()));
        // Written back in the current layout at the next save.
        m_dirty = true;
    }
}

std::unique_ptr<DataModel> DataModel::copyOfDefaultModelForType(const QString &type)
{
    std::unique_ptr<DataModel> model = defaultModelForType(type);
    // The members copy() does not carry, as a new model has them; set directly, since the
    // setters would write them to the defaults as well.
    const DataModel initial;
    model->m_sortKey = initial.m_sortKey;
    model->m_ascending = initial.m_ascending;
    model->m_folderStackType = initial.m_folderStackType;
    return model;
}

std::unique_ptr<DataModel> DataModel::defaultModelForType(const QString &type)
{
    auto model = std::make_unique<DataModel>();
    model->setWindowSize({250, 337});
    model->setFileType(type);
    const bool rtf = type == RTFDocumentType || type == RTFDDocumentType;
    const Size stored = platform::sizeFromString(Settings::shared().newNoteWindowSize(rtf));
    const auto usable = [](double v) { return std::isfinite(v) && v <= maximumSide() && v >= minimumWidth(); };
    if (usable(stored.width) && usable(stored.height))
        model->setWindowSize(stored);
    model->setHeaderPosition({0, 0});
    model->setLocation({0.5, 0});
    model->setScreenIndex(0);
    model->setTheme(ThemeManager::sharedManager().defaultCharacterTheme());
    const Settings &settings = Settings::shared();
    if (const QString sortKey = settings.sortKey(); !sortKey.isNull())
        model->setSortKey(sortKey);
    model->setFolderStackType(settings.folderStackType());
    model->setAscending(settings.sortInAscending());
    return model;
}
