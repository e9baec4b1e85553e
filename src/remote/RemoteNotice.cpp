/*
 * Decides whether the configuration's notice is shown and remembers which one the user closed.
 * Nothing about the current notice is stored here: each call to notice() reads the published
 * configuration again and compares its fingerprint with the one closed last. A new configuration
 * and a dismissal both raise the same signal, on which observers read notice() again.
 */
#include "remote/RemoteNotice.h"

#include "platform/Defaults.h"
#include "remote/RemoteConfig.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

const QString kDismissedKey = QStringLiteral("notice.dismissed");

// A string hash that does not change between runs: the first eight bytes of the text's SHA-256,
// read as a signed number.
qint64 stableHash(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // The fixed byte order makes the number the same on every processor, which matters because it
    // ends up in the store.
    return qFromBigEndian<qint64>(digest.constData());
}

} // namespace

RemoteNotice::RemoteNotice()
{
    m_dismissed = Defaults::shared().string(kDismissedKey).value_or(QString());
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, &RemoteNotice::changed);
}

RemoteNotice& RemoteNotice::shared()
{
    static RemoteNotice instance;
    return instance;
}

std::optional<AppConfig::Notice> RemoteNotice::notice() const
{
    const auto& notice = RemoteConfig::shared().values().hinweis;
    if (!notice || !notice->applies() || fingerprint(*notice) == m_dismissed)
        return std::nullopt;
    return notice;
}

QString RemoteNotice::dismissed() const
{
    return m_dismissed;
}

void RemoteNotice::dismiss()
{
    // Keeps a copy, because notice() returns nothing once m_dismissed is set. Memory and store are
    // both updated before the signal, so an observer that reads notice() in its handler already
    // finds it gone.
    const auto shown = notice();
    if (!shown)
        return;
    m_dismissed = fingerprint(*shown);
    Defaults::shared().setString(kDismissedKey, m_dismissed);
    emit changed();
}

QString RemoteNotice::fingerprint(const AppConfig::Notice& notice)
{
    // The hashes are signed, so a second minus can follow the joining one: 12 and -7 give "12--7".
    return QStringLiteral("%1-%2")
        .arg(stableHash(notice.titel.value_or(QString())))
        .arg(stableHash(notice.text.value_or(QString())));
}

bool RemoteNotice::isWarning(const AppConfig::Notice& notice)
{
    return notice.stufe.value_or(QStringLiteral("info")).toLower() == QLatin1String("warnung");
}

QString RemoteNotice::headline(const AppConfig::Notice& notice)
{
    if (notice.titel && !notice.titel->isEmpty())
        return *notice.titel;
    return notice.text.value_or(QString());
}

std::optional<QUrl> RemoteNotice::link(const AppConfig::Notice& notice)
{
    if (!notice.url)
        return std::nullopt;
    return QUrl(*notice.url);
}

void RemoteNotice::reloadForTesting()
{
    m_dismissed = Defaults::shared().string(kDismissedKey).value_or(QString());
    emit changed();
}
