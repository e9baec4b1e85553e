/*
 * Keeps settings as typed values in memory and mirrors them to an XML property list in the user's
 * configuration folder. The file is loaded on first access, and m_mutex guards the map and its
 * flags. Setters go through store(), which converts the value to a property-list node and back,
 * then marks the store dirty; the write follows from the application's event loop, or at once when
 * no application object exists. Getters want the exact stored type, while number() also takes
 * reals. toPlist() and fromPlist() are the two directions of the conversion and recurse through
 * containers.
 */
#include "platform/Defaults.h"

#include "platform/DocumentFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <limits>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;

plist_t toPlist(const QVariant& value);

plist_t toPlistDictionary(const QVariantMap& map)
{
    plist_t dict = plist_new_dict();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A value with no property-list form is left out and the rest of the map is kept. The
        // dictionary takes ownership of each item set, so freeing the root frees the whole tree.
        if (plist_t item = toPlist(it.value()))
            plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
    }
    return dict;
}

// Returns a new node that the caller must free or hand to a container, or null for a type that is
// not supported.
plist_t toPlist(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
        // Rounds the seconds down, also before the reference date, so that the microseconds are
        // never negative: -1500 ms gives sec = -((1500 + 999) / 1000) = -2 and usec = (-1500 +
        // 2000) * 1000 = 500000. Plain division would give -1 and a negative rest.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 usec = (ms - sec * 1000) * 1000;
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            if (plist_t node = toPlist(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap:
        return toPlistDictionary(value.toMap());
    default:
        return nullptr;
    }
}

// Copies the node's content and leaves the node with its owner. Integers come back as qlonglong,
// and a node type without a case gives an invalid QVariant, which the array and dictionary cases
// skip.
QVariant fromPlist(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant(static_cast<qlonglong>(static_cast<int64_t>(v)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        const QString s = QString::fromUtf8(text ? text : "");
        // The library allocates the text for the caller, so it is freed once QString has copied
        // it.
        free(text);
        return QVariant(s);
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (static_cast<qint64>(sec) + kReferenceDateOffset) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QByteArray data(bytes, static_cast<qsizetype>(length));
        free(bytes);
        return QVariant(data);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            const QVariant item = fromPlist(plist_array_get_item(node, i));
            if (item.isValid())
                list.append(item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null key marks the end of the dictionary. Each key belongs to the caller and is
            // freed after use, while the item stays part of the dictionary and must not be freed.
            if (!key)
                break;
            const QVariant v = fromPlist(item);
            if (v.isValid())
                map.insert(QString::fromUtf8(key), v);
            free(key);
        }
        free(it);
        return QVariant(map);
    }
    default:
        return {};
    }
}

// Matches the type exactly and converts nothing: a stored real 1.0 read through integer() gives no
// value, just like a missing key. This relies on the map holding only the types that fromPlist()
// produces.
template <typename T>
std::optional<T> typed(const std::optional<QVariant>& v, QMetaType::Type type)
{
    if (!v || v->typeId() != type)
        return std::nullopt;
    return v->value<T>();
}

} // namespace

Defaults& Defaults::shared()
{
    static Defaults instance;
    return instance;
}

QString Defaults::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quillfern/defaults.plist");
}

Defaults::~Defaults()
{
    QMutexLocker lock(&m_mutex);
    savePending();
}

void Defaults::flush()
{
    QMutexLocker lock(&m_mutex);
    savePending();
}

void Defaults::reload()
{
    QMutexLocker lock(&m_mutex);
    // Pending changes are written before the map is cleared, or they would be lost. The file is
    // read again on the next access, not here.
    savePending();
    m_loaded = false;
    m_values.clear();
}

// The caller holds m_mutex. The scheduled flag is cleared even when nothing is dirty, so that a
// later change can post a new write. The dirty flag falls before save(), so a failed write waits
// for the next change or removal.
void Defaults::savePending()
{
    m_saveScheduled = false;
    if (!m_dirty)
        return;
    m_dirty = false;
    save();
}

// Called with m_mutex held. Changes made before the posted flush runs share one write: three
// setters in a row post a single call. The quit hook, connected once, writes what is still waiting
// when the event loop ends.
void Defaults::scheduleSave()
{
    m_dirty = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        savePending();
        return;
    }
    if (!m_quitHooked) {
        m_quitHooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { flush(); });
    }
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // Posted to the application object, so the write happens on the main thread whichever thread
    // made the change.
    QMetaObject::invokeMethod(app, [this] { flush(); }, Qt::QueuedConnection);
}

void Defaults::ensureLoaded() const
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or damaged file is not read again on every access; the
    // store then simply starts empty.
    m_loaded = true;
    m_values.clear();
    const DocumentFile::ReadResult read = DocumentFile::read(filePath());
    // One that exists but cannot be opened or read is kept as much as one that cannot be understood.
    m_keepBeforeWrite = read.exists && !read.readable;
    if (read.contents.isEmpty())
        return;
    plist_t root = nullptr;
    plist_from_xml(read.contents.constData(), static_cast<uint32_t>(read.contents.size()), &root);
    // Only a dictionary at the root can fill the map. Anything else, including text that does not
    // parse, leaves the map empty and marks the file to be moved aside before the first write
    // replaces it.
    if (root && plist_get_node_type(root) == PLIST_DICT)
        m_values = fromPlist(root).toMap();
    else
        m_keepBeforeWrite = true;
    if (root)
        plist_free(root);
}

void Defaults::save() const
{
    plist_t root = toPlistDictionary(m_values);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml)
        return;
    const QByteArray bytes(xml, static_cast<qsizetype>(length));
    free(xml);
    // A store that cannot be written keeps working in memory; the next change tries again. So does
    // one whose unreadable file cannot be moved aside: it is not written over.
    if (m_keepBeforeWrite) {
        // The flag is cleared only once the old file has been moved, so each later save tries the
        // move again before it writes.
        if (!DocumentFile::keepUnreadable(filePath()))
            return;
        m_keepBeforeWrite = false;
    }
    DocumentFile::write(filePath(), bytes);
}

std::optional<QVariant> Defaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

bool Defaults::contains(const QString& key) const
{
    return value(key).has_value();
}

QStringList Defaults::keys(const QString& prefix) const
{
    QMutexLocker lock(&m_mutex);
    ensureLoaded();
    QStringList result;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it.key().startsWith(prefix))
            result.append(it.key());
    }
    return result;
}

std::optional<bool> Defaults::boolValue(const QString& key) const { return typed<bool>(value(key), QMetaType::Bool); }
std::optional<qint64> Defaults::integer(const QString& key) const { return typed<qint64>(value(key), QMetaType::LongLong); }
std::optional<double> Defaults::real(const QString& key) const { return typed<double>(value(key), QMetaType::Double); }
std::optional<QString> Defaults::string(const QString& key) const { return typed<QString>(value(key), QMetaType::QString); }
std::optional<QDateTime> Defaults::date(const QString& key) const { return typed<QDateTime>(value(key), QMetaType::QDateTime); }
std::optional<QByteArray> Defaults::data(const QString& key) const { return typed<QByteArray>(value(key), QMetaType::QByteArray); }
std::optional<QVariantList> Defaults::array(const QString& key) const { return typed<QVariantList>(value(key), QMetaType::QVariantList); }
std::optional<QVariantMap> Defaults::dictionary(const QString& key) const { return typed<QVariantMap>(value(key), QMetaType::QVariantMap); }

// The lenient counterpart of integer(): a missing key gives no value, but a stored value that is
// neither integer nor real gives 0. Reals are cut towards zero, so 2.9 becomes 2 and -2.9 becomes
// -2.
std::optional<qint64> Defaults::number(const QString& key) const
{
    const std::optional<QVariant> stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->typeId() == QMetaType::LongLong)
        return stored->toLongLong();
    if (stored->typeId() != QMetaType::Double)
        return 0;
    const double real = stored->toDouble();
    // NaN has no integer value and would pass both range checks below, since its comparisons are
    // false.
    if (std::isnan(real))
        return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (real >= limit)
        return std::numeric_limits<qint64>::max();
    // Strictly less, because -2^63 itself fits into qint64. A stored -1e19 is clamped to the
    // minimum, as 1e19 is to the maximum above.
    if (real < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(real));
}

void Defaults::store(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    ensureLoaded();
    // Round through the property-list form so that what is kept in memory has exactly the types a
    // later read of the file gives (nested integers become qlonglong, string lists become lists).
    plist_t node = toPlist(value);
    // A value without a property-list form changes nothing: the key keeps its earlier value and no
    // write is scheduled.
    if (!node)
        return;
    m_values.insert(key, fromPlist(node));
    plist_free(node);
    scheduleSave();
}

void Defaults::setBool(const QString& key, bool value) { store(key, QVariant(value)); }
void Defaults::setInteger(const QString& key, qint64 value) { store(key, QVariant(static_cast<qlonglong>(value))); }
void Defaults::setReal(const QString& key, double value) { store(key, QVariant(value)); }
void Defaults::setString(const QString& key, const QString& value) { store(key, QVariant(value)); }
void Defaults::setDate(const QString& key, const QDateTime& value) { store(key, QVariant(value)); }
void Defaults::setData(const QString& key, const QByteArray& value) { store(key, QVariant(value)); }
void Defaults::setArray(const QString& key, const QVariantList& value) { store(key, QVariant(value)); }
void Defaults::setDictionary(const QString& key, const QVariantMap& value) { store(key, QVariant(value)); }

void Defaults::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    ensureLoaded();
    // Removing a key that is not there leaves the store unmarked and causes no write.
    if (m_values.remove(key) > 0)
        scheduleSave();
}
