#pragma once

#include "platform/RawValue.h"

#include <QList>
#include <QString>
#include <QUrl>

// The five legal texts of the application. A document's raw value is at once its title in the
// legal sheet's list and the name of its Markdown resource ("<raw value>.md" among the
// application's resources, UTF-8). Each also lives as a web page under the project's web site.
enum class LegalDocument { terms, privacy, imprint, licenses, withdrawal };

template <> struct RawValues<LegalDocument> {
    static constexpr std::array cases = {
        std::pair {LegalDocument::terms, "Nutzungsbedingungen"},
        std::pair {LegalDocument::privacy, "Datenschutz"},
        std::pair {LegalDocument::imprint, "Impressum"},
        std::pair {LegalDocument::licenses, "Lizenzen"},
        std::pair {LegalDocument::withdrawal, "Widerruf"},
    };
};

namespace LegalDocuments {

// In list order.
QList<LegalDocument> all();
// The raw value.
QString title(LegalDocument document);
QString symbol(LegalDocument document);
// The document's page under the project's web site root ("nutzungsbedingungen.html", …).
QUrl webURL(LegalDocument document);
// Where its Markdown resource lies.
QString resourcePath(LegalDocument document);

// The Markdown of the document: its resource when that exists and reads as UTF-8, unchanged;
// otherwise a short text that says it could not be loaded and names the web page.
QString text(LegalDocument document);

} // namespace LegalDocuments
