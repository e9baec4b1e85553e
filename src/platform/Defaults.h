#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The user-defaults store: typed values under dotted keys, kept as an XML property list at
// "$XDG_CONFIG_HOME/Quillfern/defaults.plist". Values keep their type (bool, integer, real, text,
// date, data, array, dictionary), so a reader can tell "absent or of another type" from a value.
// The file is written whole and atomically. Changes made within one turn of the main thread's event
// loop are written together when the loop turns next (a screen that stores ten keys writes the
// file once); before the application quits, when the store goes away and in reload() whatever is
// pending is written too, and flush() writes it at once. Without an application object (no loop to
// turn) every change is written at once. A file that exists but cannot be read or understood counts
// as empty and is kept beside it (DocumentFile::keepUnreadable) before the first write replaces
// it. Safe to use from any thread.
//
// In a QVariant the types map as: bool, qlonglong, double, QString, QDateTime, QByteArray,
// QVariantList, QVariantMap.
class Defaults
{
public:
    static Defaults& shared();

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    // A stored value read as a number: none when the key is absent; an integer as it is; a real
    // cut towards zero (held within the integer range); anything that is not a number reads as 0.
    std::optional<qint64> number(const QString& key) const;
    // Any stored value, with its own type.
    std::optional<QVariant> value(const QString& key) const;
    bool contains(const QString& key) const;
    // Every key that begins with the given text.
    QStringList keys(const QString& prefix = {}) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setReal(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void setData(const QString& key, const QByteArray& value);
    void setArray(const QString& key, const QVariantList& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    void remove(const QString& key);

    // The file behind the store.
    static QString filePath();
    // Writes the changes not written yet, now.
    void flush();
    // Writes what is pending, then forgets what was read so that the next access reads the file
    // again (tests, after moving HOME).
    void reload();

private:
    Defaults() = default;
    ~Defaults();
    void ensureLoaded() const;
    void store(const QString& key, const QVariant& value);
    void save() const;
    // Called with the lock held after a change: asks the main loop's next turn to write.
    void scheduleSave();
    // Called with the lock held.
    void savePending();

    mutable QMutex m_mutex;
    mutable bool m_loaded = false;
    mutable QVariantMap m_values;
    // The file exists but could not be read or understood: it is moved aside before the first write.
    mutable bool m_keepBeforeWrite = false;
    // Changes not written yet, and whether the main loop has been asked to write them.
    bool m_dirty = false;
    bool m_saveScheduled = false;
    bool m_quitHooked = false;
};
