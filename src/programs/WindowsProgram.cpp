/*
 * Creates program records and carries them to and from JSON and hash values. New records come from
 * make(), which picked() feeds with a path already put through windowsForm(). Stored ones come
 * back through fromJson(), which checks the fields toJson() writes and gives up the whole record
 * when one does not fit. A field added to the struct is compared by the defaulted equality at
 * once, but is stored only after both JSON methods know it.
 */
#include "programs/WindowsProgram.h"

#include "platform/JsonCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>

#include <cmath>

namespace {

// Far beyond any real date, and small enough that its milliseconds still fit a 64-bit count.
constexpr double kLargestReferenceSeconds = 1e15;

// The range is checked before the conversion: 1e15 seconds are 1e18 milliseconds, still below the
// 64-bit limit of about 9.2e18.
std::optional<QDateTime> decodeSeconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestReferenceSeconds)
        return std::nullopt;
    return JsonCoding::fromReferenceSeconds(seconds);
}

std::optional<QUuid> decodeUuid(const QJsonValue& value)
{
    // QUuid::fromString() also takes text in braces and answers bad text with a null id instead of
    // an error, so the pattern has to decide first.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.isString() || !pattern.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

} // namespace

QString WindowsProgram::executableName() const
{
    // Skipping empty parts lets "C:\Games\" give "Games" rather than an empty name; only an empty
    // path or one made of backslashes leaves no piece.
    const QStringList pieces = windowsPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? windowsPath : pieces.last();
}

WindowsProgram WindowsProgram::make(const QString& name, const QString& windowsPath, bool discovered)
{
    WindowsProgram program;
    program.id = QUuid::createUuid();
    program.name = name;
    program.windowsPath = windowsPath;
    program.discovered = discovered;
    program.addedAt = QDateTime::currentDateTimeUtc();
    return program;
}

WindowsProgram WindowsProgram::picked(const QString& prefix, const QString& file)
{
    // completeBaseName() cuts only the last extension, so "setup.v2.exe" is named "setup.v2".
    return make(QFileInfo(file).completeBaseName(), windowsForm(prefix, file), false);
}

QString WindowsProgram::windowsForm(const QString& prefix, const QString& file)
{
    const QString driveC = QDir::cleanPath(prefix + QStringLiteral("/drive_c"));
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // Both sides are cleaned, so doubled slashes and ".." cannot spoil the comparison. The added
    // slash keeps a sibling such as "/p/drive_cold/a.exe" from counting as inside "/p/drive_c".
    if (path == driveC || path.startsWith(driveC + QLatin1Char('/'))) {
        // The rest keeps its leading slash, which becomes the backslash after the drive:
        // "/p/drive_c/Foo/a.exe" leaves "/Foo/a.exe" and gives "C:\Foo\a.exe".
        QString rest = path.mid(driveC.size());
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QStringLiteral("C:") + rest;
    }
    return path;
}

QJsonObject WindowsProgram::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("addedAt"), JsonCoding::referenceSeconds(addedAt));
    json.insert(QStringLiteral("arguments"), arguments);
    json.insert(QStringLiteral("discovered"), discovered);
    json.insert(QStringLiteral("hidden"), hidden);
    json.insert(QStringLiteral("id"), JsonCoding::uuidText(id));
    if (lastUsedAt)
        json.insert(QStringLiteral("lastUsedAt"), JsonCoding::referenceSeconds(*lastUsedAt));
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("windowsPath"), windowsPath);
    if (workingDirectory)
        json.insert(QStringLiteral("workingDirectory"), *workingDirectory);
    return json;
}

std::optional<WindowsProgram> WindowsProgram::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    const QJsonValue discovered = object.value(QStringLiteral("discovered"));
    const QJsonValue hidden = object.value(QStringLiteral("hidden"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue windowsPath = object.value(QStringLiteral("windowsPath"));
    const QJsonValue lastUsedAt = object.value(QStringLiteral("lastUsedAt"));
    const QJsonValue workingDirectory = object.value(QStringLiteral("workingDirectory"));

    const std::optional<QUuid> id = decodeUuid(object.value(QStringLiteral("id")));
    const std::optional<QDateTime> addedAt = decodeSeconds(object.value(QStringLiteral("addedAt")));
    // The types are checked before the values are read because toString() and toBool() turn a
    // wrong type into an empty string or false without complaint.
    if (!id || !addedAt || !arguments.isString() || !discovered.isBool() || !hidden.isBool() || !name.isString()
        || !windowsPath.isString())
        return std::nullopt;

    WindowsProgram program;
    program.id = *id;
    program.name = name.toString();
    program.windowsPath = windowsPath.toString();
    program.arguments = arguments.toString();
    program.discovered = discovered.toBool();
    program.hidden = hidden.toBool();
    program.addedAt = *addedAt;

    // Absent and null both mean "none"; anything else must have the right type.
    if (!lastUsedAt.isUndefined() && !lastUsedAt.isNull()) {
        // A bad date comes back as nullopt, which would look like "never used"; the check after it
        // rejects the record instead.
        program.lastUsedAt = decodeSeconds(lastUsedAt);
        if (!program.lastUsedAt)
            return std::nullopt;
    }
    if (!workingDirectory.isUndefined() && !workingDirectory.isNull()) {
        if (!workingDirectory.isString())
            return std::nullopt;
        program.workingDirectory = workingDirectory.toString();
    }
    return program;
}

size_t qHash(const WindowsProgram& program, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, program.id);
    seed = combine(seed, program.name);
    seed = combine(seed, program.windowsPath);
    seed = combine(seed, program.arguments);
    // Presence is hashed apart from the value, so an absent folder and an empty one, which compare
    // unequal, feed different data into the hash.
    seed = combine(seed, program.workingDirectory.has_value());
    seed = combine(seed, program.workingDirectory.value_or(QString()));
    seed = combine(seed, program.discovered);
    seed = combine(seed, program.hidden);
    // QDateTime equality compares instants, so hashing the milliseconds keeps equal records on
    // equal hashes even when their time zones differ.
    seed = combine(seed, program.addedAt.toMSecsSinceEpoch());
    seed = combine(seed, program.lastUsedAt.has_value());
    seed = combine(seed, program.lastUsedAt ? program.lastUsedAt->toMSecsSinceEpoch() : qint64(0));
    return seed;
}
