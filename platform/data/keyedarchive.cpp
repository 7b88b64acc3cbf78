// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/keyedarchive.h"

#include "platform/data/propertylist.h"

#include <QHash>

namespace platform {

namespace {

// Converts a tree of QVariants to a keyed archive and back. The Writer flattens the tree into one
// object list whose entries point to each other by index, and archivedData() wraps that list in
// the archive's outer dictionary. The Reader starts at the root index and rebuilds the tree by
// recursion through value(), object() and references(), checking indexes, depth and a running
// object count on the way. Index 0 stands for nil in both directions. A fault is recorded in an
// error string and the whole result is then dropped.
const QString kArchiver = QStringLiteral("NSKeyedArchiver");
const QString kNull = QStringLiteral("$null");
const QString kClass = QStringLiteral("$class");
const QString kClassName = QStringLiteral("$classname");
const QString kClasses = QStringLiteral("$classes");
const QString kKeys = QStringLiteral("NS.keys");
const QString kObjectsKey = QStringLiteral("NS.objects");
const QString kStringKey = QStringLiteral("NS.string");
const QString kDataKey = QStringLiteral("NS.data");
const QString kBytesKey = QStringLiteral("NS.bytes");

// The first name is written as $classname and the list becomes $classes, so the order matters. The
// Reader accepts either name.
const QStringList kDictionaryClasses{QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary")};
const QStringList kArrayClasses{QStringLiteral("NSMutableArray"), QStringLiteral("NSArray")};
const QStringList kStringClasses{QStringLiteral("NSMutableString"), QStringLiteral("NSString")};
const QStringList kDataClasses{QStringLiteral("NSMutableData"), QStringLiteral("NSData")};

// Decides for both directions which field values sit directly in an object. Strings are left out,
// so the Writer references them.
bool isInline(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

class Writer
{
public:
    // Index 0 is taken from the start, so reference 0 can mean nil and the first real value gets
    // 1.
    QVariantList objects{kNull};
    QString error;

    // Appends the value and what lies below it, and returns its index. A container takes its slot
    // first and fills it once its children have theirs. The list {1, "a"} gives 0 $null, 1 the
    // array, 2 the number, 3 the string and 4 the class record; the array then holds references 2
    // and 3 and class 4. After an error the walk goes on with reference 0, so the caller must test
    // `error` before using the result.
    PlistUid add(const QVariant &value)
    {
        if (!value.isValid())
            return {0};
        const int type = value.metaType().id();
        if (type == QMetaType::QString && value.toString().contains(QChar(0))) {
            // A property-list string cannot hold NUL; such a string travels as its UTF-8 bytes.
            const PlistUid self = push({});
            // The right side of the assignment is evaluated first, so classRef() has finished
            // appending before the slot is looked up. A C++ reference to the slot taken earlier
            // could dangle once the list grows.
            objects[qsizetype(self.value)] = QVariantMap{{kBytesKey, value.toString().toUtf8()},
                                                         {kClass, QVariant::fromValue(classRef(kStringClasses))}};
            return self;
        }
        if (type == QMetaType::QString || isInline(value))
            return push(value);
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            const PlistUid self = push({});
            QVariantList keys, values;
            for (auto it = map.begin(); it != map.end(); ++it) {
                // Keys go through add() too, so a key with a NUL takes the byte form above and
                // still reads back as a string.
                keys.append(QVariant::fromValue(add(it.key())));
                values.append(QVariant::fromValue(add(it.value())));
            }
            objects[qsizetype(self.value)] = QVariantMap{
                {kKeys, keys}, {kObjectsKey, values}, {kClass, QVariant::fromValue(classRef(kDictionaryClasses))}};
            return self;
        }
        if (type == QMetaType::QVariantList) {
            const PlistUid self = push({});
            QVariantList values;
            for (const QVariant &v : value.toList())
                values.append(QVariant::fromValue(add(v)));
            // NS.objects is written even when empty, because references() fails on a missing list.
            objects[qsizetype(self.value)] =
                QVariantMap{{kObjectsKey, values}, {kClass, QVariant::fromValue(classRef(kArrayClasses))}};
            return self;
        }
        if (value.metaType() == QMetaType::fromType<ArchivedObject>()) {
            const auto object = value.value<ArchivedObject>();
            // classRef() takes the first name of the chain, so an empty chain has to stop here.
            if (object.classes.isEmpty()) {
                error = QStringLiteral("an object without a class");
                return {0};
            }
            const PlistUid self = push({});
            QVariantMap coded;
            // A null field is not inline, so it becomes reference 0 and comes back as a null
            // QVariant.
            for (auto it = object.fields.begin(); it != object.fields.end(); ++it)
                coded.insert(it.key(), isInline(it.value()) ? it.value() : QVariant::fromValue(add(it.value())));
            // Set after the fields, so a field called $class cannot displace the class reference.
            coded.insert(kClass, QVariant::fromValue(classRef(object.classes)));
            objects[qsizetype(self.value)] = coded;
            return self;
        }
        // Types must match exactly: a QStringList ends up here, since an array has to be a
        // QVariantList.
        error = QStringLiteral("a value of type %1 cannot be archived").arg(QString::fromLatin1(value.typeName()));
        return {0};
    }

private:
    // Class records already written, keyed by the joined chain, so objects of the same class share
    // one record.
    QHash<QString, PlistUid> m_classes;

    PlistUid push(const QVariant &v)
    {
        objects.append(v);
        return {quint64(objects.size() - 1)};
    }
    PlistUid classRef(const QStringList &chain)
    {
        const QString key = chain.join(QLatin1Char('/'));
        if (auto it = m_classes.constFind(key); it != m_classes.constEnd())
            return *it;
        QStringList classes = chain;
        // The stored chain includes NSObject, so an object coded with the chain {"Foo"} reads back
        // with {"Foo", "NSObject"}.
        if (!classes.contains(QStringLiteral("NSObject")))
            classes.append(QStringLiteral("NSObject"));
        const PlistUid uid = push(QVariantMap{{kClassName, chain.constFirst()}, {kClasses, classes}});
        m_classes.insert(key, uid);
        return uid;
    }
};

// Rebuilds values from the object list. It refers to the list and the options without copying
// them, so both must outlive it. The count and the error are not reset, so each archive needs its
// own Reader.
class Reader
{
public:
    Reader(const QVariantList &objects, const UnarchiveOptions &options) : m_objects(objects), m_options(options) {}

    // Resolves one reference. An empty optional means failure, while an optional holding a null
    // QVariant is a valid nil, so callers must test the optional and not the variant.
    std::optional<QVariant> value(PlistUid uid, int depth)
    {
        // The index comes from the archive and is used in at() below, so it is checked first.
        if (uid.value >= quint64(m_objects.size()))
            return fail(QStringLiteral("reference %1 past the objects").arg(uid.value));
        if (uid.value == 0)
            return QVariant();
        // The root is at depth 0, so with the default of 32 a value 33 references down is refused.
        if (depth > m_options.maxDepth)
            return fail(QStringLiteral("nested too deeply"));
        // Counts visits, not distinct objects, because sharing multiplies the work: arrays that
        // each name the next one twice double per level, making 262143 visits through depth 17,
        // past the default 200000 well before the depth limit.
        if (++m_made > m_options.maxObjects)
            return fail(QStringLiteral("too many objects"));
        if (m_open.contains(uid.value))
            return fail(QStringLiteral("an object refers to itself"));
        const QVariant &stored = m_objects.at(qsizetype(uid.value));
        if (stored.metaType().id() != QMetaType::QVariantMap)
            return plain(stored);
        m_open.insert(uid.value);
        auto result = object(stored.toMap(), depth);
        m_open.remove(uid.value);
        return result;
    }

    QString error;

private:
    const QVariantList &m_objects;
    const UnarchiveOptions &m_options;
    // Indexes of the objects on the current path. Meeting one again means a cycle; each is removed
    // when finished, so siblings may share an object.
    QSet<quint64> m_open;
    qsizetype m_made = 0;

    std::optional<QVariant> fail(const QString &why)
    {
        // The first reason stays; a later call cannot replace it.
        if (error.isEmpty())
            error = why;
        return std::nullopt;
    }

    std::optional<QVariant> plain(const QVariant &v)
    {
        // Reference 0 has already returned in value(); this covers a $null string at another
        // index.
        if (v.metaType().id() == QMetaType::QString && v.toString() == kNull)
            return QVariant();
        if (v.metaType().id() == QMetaType::QString || isInline(v))
            return v;
        return fail(QStringLiteral("an object of type %1").arg(QString::fromLatin1(v.typeName())));
    }

    /// A field value: inline values as they are, references resolved.
    std::optional<QVariant> field(const QVariant &v, int depth)
    {
        // Following a reference costs one level of depth; an inline value costs none.
        if (auto uid = plistUid(v))
            return value(*uid, depth + 1);
        if (isInline(v))
            return v;
        return fail(QStringLiteral("a field of type %1").arg(QString::fromLatin1(v.typeName())));
    }

    std::optional<QVariantList> references(const QVariantMap &coded, const QString &key, int depth)
    {
        const auto list = plistArray(coded, key);
        if (!list) {
            fail(QStringLiteral("%1 is missing").arg(key));
            return std::nullopt;
        }
        QVariantList result;
        result.reserve(list->size());
        for (const QVariant &v : *list) {
            // Each element must be a reference here; an inline number, which field() accepts, is
            // an error.
            const auto uid = plistUid(v);
            if (!uid) {
                fail(QStringLiteral("%1 holds a value that is no reference").arg(key));
                return std::nullopt;
            }
            auto element = value(*uid, depth + 1);
            if (!element)
                return std::nullopt;
            result.append(*element);
        }
        return result;
    }

    std::optional<QVariant> object(const QVariantMap &coded, int depth)
    {
        const auto classUid = plistUid(coded, kClass);
        // The class record is read straight from the list and not through value(), so its index
        // needs its own check. It adds nothing to the depth or the count.
        if (!classUid || classUid->value == 0 || classUid->value >= quint64(m_objects.size()))
            return fail(QStringLiteral("an object without a class"));
        const auto classInfo = plistDict(m_objects.at(qsizetype(classUid->value)));
        const auto className = classInfo ? plistString(*classInfo, kClassName) : std::nullopt;
        if (!className)
            return fail(QStringLiteral("a class without a name"));
        // $classname alone picks the branch. A class derived from NSArray under another name
        // therefore goes to the allow list below.
        if (kDictionaryClasses.contains(*className)) {
            auto keys = references(coded, kKeys, depth);
            if (!keys)
                return std::nullopt;
            auto values = references(coded, kObjectsKey, depth);
            if (!values)
                return std::nullopt;
            if (keys->size() != values->size())
                return fail(QStringLiteral("a dictionary with %1 keys and %2 values").arg(keys->size()).arg(values->size()));
            QVariantMap map;
            for (qsizetype i = 0; i < keys->size(); ++i) {
                // A nil key arrives as a null QVariant and is refused here too. Equal keys are no
                // error: the later value replaces the earlier one.
                if (keys->at(i).metaType().id() != QMetaType::QString)
                    return fail(QStringLiteral("a dictionary key that is not a string"));
                map.insert(keys->at(i).toString(), values->at(i));
            }
            return map;
        }
        if (kArrayClasses.contains(*className)) {
            auto values = references(coded, kObjectsKey, depth);
            if (!values)
                return std::nullopt;
            return *values;
        }
        if (kStringClasses.contains(*className)) {
            if (auto s = plistString(coded, kStringKey))
                return *s;
            // The form the Writer uses for text that contains a NUL.
            if (auto bytes = plistData(coded, kBytesKey))
                return QString::fromUtf8(*bytes);
            return fail(QStringLiteral("a string object without its text"));
        }
        if (kDataClasses.contains(*className)) {
            if (auto d = plistData(coded, kDataKey))
                return *d;
            return fail(QStringLiteral("a data object without its bytes"));
        }
        // The built-in classes have returned by now, so an empty allow list still lets
        // dictionaries, arrays, strings and data through.
        if (!m_options.allowedClasses.contains(*className))
            return fail(QStringLiteral("objects of class %1 are not read").arg(*className));
        ArchivedObject result;
        result.classes = plistStringArray(*classInfo, kClasses).value_or(QStringList{*className});
        // className() reads the first entry, so the name that passed the allow list has to be
        // there. The chain {"Base", "NSObject"} under the name "Foo" becomes {"Foo", "Base",
        // "NSObject"}.
        if (result.classes.value(0) != *className)
            result.classes.prepend(*className);
        for (auto it = coded.begin(); it != coded.end(); ++it) {
            if (it.key() == kClass)
                continue;
            auto v = field(it.value(), depth);
            if (!v)
                return std::nullopt;
            result.fields.insert(it.key(), *v);
        }
        return QVariant::fromValue(result);
    }
};

} // namespace

std::optional<QByteArray> archivedData(const QVariant &root, QString *error)
{
    Writer writer;
    const PlistUid top = writer.add(root);
    // add() returns a reference even after a fault, so the error string is the only sign of one.
    if (!writer.error.isEmpty()) {
        if (error)
            *error = writer.error;
        return std::nullopt;
    }
    const QVariantMap archive{{QStringLiteral("$archiver"), kArchiver},
                              {QStringLiteral("$version"), qint64(100000)},
                              {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), QVariant::fromValue(top)}}},
                              {QStringLiteral("$objects"), writer.objects}};
    return writePropertyList(archive, PlistFormat::Binary, error);
}

std::optional<QVariant> unarchivedValue(const QByteArray &data, const UnarchiveOptions &options, QString *error)
{
    auto report = [error](const QString &why) -> std::optional<QVariant> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    PlistReadOptions plistOptions;
    // The byte limit applies to the raw property list; the caller's depth and object limits are
    // applied later, by the Reader.
    plistOptions.maxBytes = options.maxBytes;
    // The archive itself is flat: $objects refer to each other by UID, never by nesting.
    plistOptions.maxDepth = 8;
    QString plistError;
    const auto plist = readPropertyList(data, &plistError, plistOptions);
    if (!plist)
        return report(QStringLiteral("not a property list: %1").arg(plistError));
    const auto archive = plistDict(*plist);
    // A missing $archiver is an empty optional, which compares unequal to the name, so it is
    // refused as well.
    if (!archive || plistString(*archive, QStringLiteral("$archiver")) != kArchiver)
        return report(QStringLiteral("not a keyed archive"));
    const auto objects = plistArray(*archive, QStringLiteral("$objects"));
    const auto top = plistDict(*archive, QStringLiteral("$top"));
    const auto root = top ? plistUid(*top, QStringLiteral("root")) : std::nullopt;
    if (!objects || !root)
        return report(QStringLiteral("a keyed archive without objects or root"));
    Reader reader(*objects, options);
    auto value = reader.value(*root, 0);
    // A nil root passes this test and comes back as a null QVariant, which the caller can tell
    // apart from a failure.
    if (!value)
        return report(reader.error);
    return value;
}

} // namespace platform
