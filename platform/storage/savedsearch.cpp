// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/savedsearch.h"
#include "platform/base/filetypes.h"

#include "platform/base/log.h"
#include "platform/data/propertylist.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <variant>

namespace platform {

namespace {

constexpr int kMaxQueryLength = 16 * 1024;
constexpr int kMaxDepth = 64;

enum class Attribute { Name, Size, ContentType, Kind };
enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Type identifiers a query may name, and the MIME types they stand for ("prefix/" for a family).
struct TypeMapping {
    const char *identifier;
    const char *mime;
};
constexpr TypeMapping kTypes[] = {
    {"public.image", "image/"},       {"public.movie", "video/"},        {"public.audio", "audio/"},
    {"public.audiovisual-content", "video/"},
    {"public.text", "text/"},         {"public.plain-text", "text/plain"}, {"public.folder", "inode/directory"},
    {"com.adobe.pdf", "application/pdf"}, {"public.rtf", "text/rtf"},  {"public.html", "text/html"},
    {"public.jpeg", "image/jpeg"},    {"public.png", "image/png"},       {"public.tiff", "image/tiff"},
    {"public.zip-archive", "application/zip"}, {"public.source-code", "text/x-"},
};

} // namespace

struct SavedSearch::Node {
    enum class Kind { True, False, Not, And, Or, Compare } kind = Kind::True;
    std::shared_ptr<const Node> left, right;
    Attribute attribute = Attribute::Name;
    Op op = Op::Eq;
    QString text;
    double number = 0;
    bool isNumber = false;
    QRegularExpression pattern;
};

namespace {

using Node = SavedSearch::Node;

QString foldAccents(const QString &s)
{
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out;
}

class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::shared_ptr<const Node> parse(QString *error)
    {
        std::shared_ptr<const Node> node = orExpression();
        skipSpace();
        if (node && m_pos != m_text.size())
            fail(QStringLiteral("unexpected text at %1").arg(m_pos));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        return node;
    }

private:
    void fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool take(QStringView token)
    {
        skipSpace();
        if (QStringView(m_text).mid(m_pos).startsWith(token)) {
            m_pos += token.size();
            return true;
        }
        return false;
    }

    std::shared_ptr<const Node> binary(Node::Kind kind, std::shared_ptr<const Node> left, std::shared_ptr<const Node> right)
    {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::shared_ptr<const Node> orExpression()
    {
        std::shared_ptr<const Node> left = andExpression();
        while (left && take(u"||"))
            left = binary(Node::Kind::Or, left, andExpression());
        return left && m_error.isEmpty() ? left : nullptr;
    }
    std::shared_ptr<const Node> andExpression()
    {
        std::shared_ptr<const Node> left = unary();
        while (left && take(u"&&"))
            left = binary(Node::Kind::And, left, unary());
        return left && m_error.isEmpty() ? left : nullptr;
    }
    std::shared_ptr<const Node> unary()
    {
        if (++m_depth > kMaxDepth) {
            fail(QStringLiteral("the query is nested too deeply"));
            return nullptr;
        }
        std::shared_ptr<const Node> node;
        if (take(u"!")) {
            node = binary(Node::Kind::Not, unary(), nullptr);
        } else if (take(u"(")) {
            node = orExpression();
            if (!take(u")"))
                fail(QStringLiteral("a parenthesis is not closed"));
        } else {
            node = comparison();
        }
        --m_depth;
        return m_error.isEmpty() ? node : nullptr;
    }

    std::shared_ptr<const Node> comparison()
    {
        skipSpace();
        auto node = std::make_shared<Node>();
        if (take(u"true") || take(u"*")) {
            node->kind = Node::Kind::True;
            return node;
        }
        if (take(u"false")) {
            node->kind = Node::Kind::False;
            return node;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        if (name == u"kMDItemFSName" || name == u"kMDItemDisplayName")
            node->attribute = Attribute::Name;
        else if (name == u"kMDItemFSSize")
            node->attribute = Attribute::Size;
        else if (name == u"kMDItemContentType" || name == u"kMDItemContentTypeTree")
            node->attribute = Attribute::ContentType;
        else if (name == u"kMDItemKind")
            node->attribute = Attribute::Kind;
        else {
            fail(name.isEmpty() ? QStringLiteral("a comparison is expected at %1").arg(start)
                                : QStringLiteral("the attribute %1 cannot be searched here").arg(name));
            return nullptr;
        }
        node->kind = Node::Kind::Compare;
        if (take(u"==") || take(u"="))
            node->op = Op::Eq;
        else if (take(u"!="))
            node->op = Op::Ne;
        else if (take(u"<="))
            node->op = Op::Le;
        else if (take(u">="))
            node->op = Op::Ge;
        else if (take(u"<"))
            node->op = Op::Lt;
        else if (take(u">"))
            node->op = Op::Gt;
        else {
            fail(QStringLiteral("a comparison operator is expected at %1").arg(m_pos));
            return nullptr;
        }
        skipSpace();
        if (m_pos < m_text.size() && (m_text.at(m_pos) == u'"' || m_text.at(m_pos) == u'\'')) {
            if (!quoted(*node))
                return nullptr;
        } else {
            const qsizetype numberStart = m_pos;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.' || m_text.at(m_pos) == u'-'))
                ++m_pos;
            bool ok = false;
            node->number = m_text.mid(numberStart, m_pos - numberStart).toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("a value is expected at %1").arg(numberStart));
                return nullptr;
            }
            node->isNumber = true;
        }
        if ((node->attribute == Attribute::Size) != node->isNumber) {
            fail(QStringLiteral("%1 is compared with a value of the wrong kind").arg(name));
            return nullptr;
        }
        return node;
    }

    bool quoted(Node &node)
    {
        const QChar quote = m_text.at(m_pos++);
        QString value;
        while (m_pos < m_text.size() && m_text.at(m_pos) != quote) {
            if (m_text.at(m_pos) == u'\\' && m_pos + 1 < m_text.size())
                ++m_pos;
            value.append(m_text.at(m_pos++));
        }
        if (m_pos >= m_text.size()) {
            fail(QStringLiteral("a quoted value is not closed"));
            return false;
        }
        ++m_pos;
        bool ignoreCase = false, ignoreAccents = false, words = false;
        while (m_pos < m_text.size() && QStringView(u"cdw").contains(m_text.at(m_pos))) {
            const QChar m = m_text.at(m_pos++);
            ignoreCase |= m == u'c';
            ignoreAccents |= m == u'd';
            words |= m == u'w';
        }
        node.text = value;
        if (node.attribute != Attribute::Name && node.attribute != Attribute::Kind)
            return true;
        if (node.op != Op::Eq && node.op != Op::Ne) {
            fail(QStringLiteral("text is compared only for equality"));
            return false;
        }
        QString expression;
        const QString source = ignoreAccents ? foldAccents(value) : value;
        for (QChar c : source) {
            if (c == u'*')
                expression += QStringLiteral(".*");
            else if (c == u'?')
                expression += u'.';
            else
                expression += QRegularExpression::escape(QString(c));
        }
        // Word mode matches the pattern at the start of any word of the value.
        expression = words ? QStringLiteral("(?:^|.*\\b)(?:%1).*").arg(expression) : expression;
        QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
        if (ignoreCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        node.pattern = QRegularExpression(QRegularExpression::anchoredPattern(expression), options);
        node.isNumber = false;
        node.number = ignoreAccents ? 1 : 0;
        return true;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QString m_error;
};

struct Item {
    QFileInfo info;
    QMimeType mime;
};

bool typeMatches(const QString &identifier, const QMimeType &mime)
{
    for (const TypeMapping &type : kTypes) {
        if (identifier != QLatin1StringView(type.identifier))
            continue;
        const QString wanted = QLatin1StringView(type.mime);
        const auto fits = [&](const QString &name) {
            return wanted.endsWith(u'/') || wanted.endsWith(u'-') ? name.startsWith(wanted) : name == wanted;
        };
        if (fits(mime.name()))
            return true;
        const QStringList ancestors = mime.allAncestors();
        return std::any_of(ancestors.begin(), ancestors.end(), fits);
    }
    return false;
}

bool evaluate(const Node &node, Item &item)
{
    switch (node.kind) {
    case Node::Kind::True:
        return true;
    case Node::Kind::False:
        return false;
    case Node::Kind::Not:
        return !evaluate(*node.left, item);
    case Node::Kind::And:
        return evaluate(*node.left, item) && evaluate(*node.right, item);
    case Node::Kind::Or:
        return evaluate(*node.left, item) || evaluate(*node.right, item);
    case Node::Kind::Compare:
        break;
    }
    const auto mime = [&item]() -> const QMimeType & {
        if (!item.mime.isValid())
            item.mime = fileTypeByContents(item.info.filePath());
        return item.mime;
    };
    bool equal = false;
    switch (node.attribute) {
    case Attribute::Size: {
        const double size = double(item.info.size());
        switch (node.op) {
        case Op::Eq: return size == node.number;
        case Op::Ne: return size != node.number;
        case Op::Lt: return size < node.number;
        case Op::Gt: return size > node.number;
        case Op::Le: return size <= node.number;
        case Op::Ge: return size >= node.number;
        }
        return false;
    }
    case Attribute::Name:
    case Attribute::Kind: {
        QString value = node.attribute == Attribute::Name ? item.info.fileName() : mime().comment();
        if (node.number != 0)
            value = foldAccents(value);
        equal = node.pattern.match(value).hasMatch();
        break;
    }
    case Attribute::ContentType:
        equal = typeMatches(node.text, mime());
        break;
    }
    return node.op == Op::Ne ? !equal : equal;
}

} // namespace

std::optional<SavedSearchDefinition> SavedSearch::read(const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<SavedSearchDefinition> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("no saved search at %1").arg(path));
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("%1 is too large for a saved search").arg(path));
    QString reason;
    const std::optional<QVariant> plist = readPropertyListFile(path, &reason);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("%1 is no saved search: %2").arg(path, reason.isEmpty() ? QStringLiteral("not a dictionary") : reason));
    const QVariantMap map = plist->toMap();
    const std::optional<QString> query = plistString(map, QStringLiteral("RawQuery"));
    if (!query)
        return fail(QStringLiteral("%1 has no query").arg(path));
    SavedSearchDefinition definition;
    definition.rawQuery = *query;
    const QVariantMap criteria = plistDict(map, QStringLiteral("SearchCriteria")).value_or(QVariantMap());
    const QStringList scopes = plistStringArray(criteria, QStringLiteral("FXScopeArrayOfPaths")).value_or(QStringList());
    for (const QString &scope : scopes) {
        if (scope == u"kMDQueryScopeHome" || scope == u"kMDQueryScopeComputer")
            definition.scopes.append(QDir::homePath());
        else if (QDir::isAbsolutePath(scope) && !scope.contains(QChar(0)))
            definition.scopes.append(QDir::cleanPath(scope));
    }
    definition.scopes.removeDuplicates();
    return definition;
}

std::optional<SavedSearch> SavedSearch::parse(const QString &rawQuery, QString *error)
{
    if (rawQuery.size() > kMaxQueryLength) {
        if (error)
            *error = QStringLiteral("the query is too long");
        return std::nullopt;
    }
    Parser parser(rawQuery);
    std::shared_ptr<const Node> root = parser.parse(error);
    if (!root)
        return std::nullopt;
    SavedSearch search;
    search.m_root = std::move(root);
    return search;
}

bool SavedSearch::matches(const QString &path) const
{
    Item item{QFileInfo(path), {}};
    return m_root && evaluate(*m_root, item);
}

QList<SavedSearchResult> SavedSearch::run(const QStringList &scopes, SortKey key, const std::atomic_bool *cancelled) const
{
    struct Found {
        SavedSearchResult result;
        QFileInfo info;
        QString type;
    };
    QList<Found> found;
    int visited = 0;
    QSet<QString> seen;
    for (const QString &scope : scopes) {
        QDirIterator it(scope, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext() && found.size() < kMaxResults && visited < kMaxVisited) {
            if (cancelled && cancelled->load())
                break;
            it.next();
            ++visited;
            const QFileInfo info = it.fileInfo();
            // Hidden items, and everything in hidden folders, are not searched.
            if (it.filePath().contains(QStringLiteral("/.")))
                continue;
            if (seen.contains(info.filePath()))
                continue;
            seen.insert(info.filePath());
            Item item{info, {}};
            if (!m_root || !evaluate(*m_root, item))
                continue;
            QString type;
            if (key == SortKey::Type)
                type = (item.mime.isValid() ? item.mime : fileTypeByContents(info.filePath())).name();
            found.append({{info.filePath(), info.fileName()}, info, type});
        }
    }
    const auto less = [key](const Found &a, const Found &b) {
        switch (key) {
        case SortKey::Name:
            return a.result.displayName.compare(b.result.displayName, Qt::CaseInsensitive) < 0;
        case SortKey::CreationDate:
            return a.info.birthTime() < b.info.birthTime();
        case SortKey::ModificationDate:
            return a.info.lastModified() < b.info.lastModified();
        case SortKey::Type:
            return a.type < b.type;
        }
        return false;
    };
    std::stable_sort(found.begin(), found.end(), less);
    QList<SavedSearchResult> results;
    results.reserve(found.size());
    for (const Found &f : std::as_const(found))
        results.append(f.result);
    return results;
}

} // namespace platform
