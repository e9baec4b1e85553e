/*
 * Maps a legal document to its title, symbol, web page and text. The title doubles as the file
 * name, so resourcePath builds on it, and text reads that file. When reading or decoding fails,
 * text falls back to a message built around webURL, so callers get something to show either way.
 */
#include "ui/screens/legal/LegalDocument.h"

#include "platform/Paths.h"
#include "remote/AppInfo.h"

#include <QFile>
#include <QStringDecoder>

namespace LegalDocuments {

QList<LegalDocument> all()
{
    return RawValue::allCases<LegalDocument>();
}

QString title(LegalDocument document)
{
    return RawValue::toString(document);
}

QString symbol(LegalDocument document)
{
    switch (document) {
    case LegalDocument::terms:
        return QStringLiteral("doc.text");
    case LegalDocument::privacy:
        return QStringLiteral("hand.raised");
    case LegalDocument::imprint:
        return QStringLiteral("building.2");
    case LegalDocument::licenses:
        return QStringLiteral("checkmark.seal");
    case LegalDocument::withdrawal:
        return QStringLiteral("arrow.uturn.backward");
    }
    // Reached only by a value outside the enumeration; it yields an empty name.
    return {};
}

QUrl webURL(LegalDocument document)
{
    QString page;
    switch (document) {
    case LegalDocument::terms:
        page = QStringLiteral("nutzungsbedingungen.html");
        break;
    case LegalDocument::privacy:
        page = QStringLiteral("datenschutz.html");
        break;
    case LegalDocument::imprint:
        page = QStringLiteral("impressum.html");
        break;
    case LegalDocument::licenses:
        page = QStringLiteral("lizenzen.html");
        break;
    case LegalDocument::withdrawal:
        page = QStringLiteral("widerruf.html");
        break;
    }
    // Resolving a relative page replaces whatever follows the last slash of the root's path, so a
    // root with a subdirectory has to end in a slash.
    return AppInfo::serverRoot().resolved(QUrl(page));
}

QString resourcePath(LegalDocument document)
{
    return Paths::resourcesDirectory() + QLatin1Char('/') + title(document) + QStringLiteral(".md");
}

QString text(LegalDocument document)
{
    QFile file(resourcePath(document));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // readAll returns the bytes it got even when reading breaks off, so the error state is
        // what tells a partial text from a whole one.
        if (file.error() == QFileDevice::NoError) {
            // Stateless makes a character cut off at the end of the data count as an error instead
            // of being held back for a next call.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The conversion to QString is what runs the decoder, so hasError is meaningful only
            // after this line.
            const QString decoded = decoder.decode(bytes);
            if (!decoder.hasError())
                return decoded;
        }
    }
    return QStringLiteral("Dieser Text konnte nicht geladen werden.\n\nDie jeweils gültige Fassung steht unter ")
        + webURL(document).toString(QUrl::FullyEncoded) + QLatin1Char('.');
}

} // namespace LegalDocuments
