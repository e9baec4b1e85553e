#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// The daily anonymous usage ping: with the user's consent, once per local calendar day, the
// maker's web server hears that the application is in use, with five facts and nothing else.
namespace Analytics {

// The five facts the ping carries.
struct Facts {
    QString app; // the short version
    QString build; // the build number
    QString os; // the running system's version, major.minor
    QString chip; // the processor's brand name
    QString lang; // the language code of the user's locale ("de"), "und" when it names none

    bool operator==(const Facts&) const = default;
};

// The facts of this run, computed now.
Facts facts();

// The ping's body: a compact JSON object of the five facts as texts.
QByteArray payload(const Facts& facts);

// One line shaped like the JSON object, members always in the order app, build, os, chip, lang:
// {"app":"1.2", "build":"7", "os":"14.5", "chip":"Apple M2", "lang":"de"}. Shown beside the
// consent switch so the user sees exactly what is sent.
QString preview(const Facts& facts);
QString previewPayload();

// Sends the ping when the current legal texts are accepted, the user allowed it and no ping was
// accepted earlier today (local time); POST to api/ping. Only an answer with status 200 counts as
// sent. Never fails; every failure is silent and the next launch tries again. Main thread.
QCoro::Task<> sendDailyPingIfAllowed();

} // namespace Analytics
