/*
 * Measures the cache sizes in a coroutine and builds the report from them: callers of whenReady
 * wait in a list until the first result arrives, and later ones are answered at once from the
 * stored sizes.
 */
#include "ui/screens/diagnosis/SupportReport.h"

#include "doctor/Doctor.h"

#include <QPointer>

SupportReport::SupportReport(QObject* parent)
    : QObject(parent)
{
}

void SupportReport::measure()
{
    if (m_measuring)
        return;
    m_measuring = true;
    walk(QPointer<SupportReport>(this));
}

QCoro::Task<> SupportReport::walk(QPointer<SupportReport> self)
{
    auto measuring = DiagnosisReport::measureCachesInBackground();
    const DiagnosisReport::CacheSizes sizes = co_await measuring;
    // The object may be gone after the wait, so the static coroutine reaches it only through the
    // guarded pointer.
    if (!self)
        co_return;
    self->m_sizes = sizes;
    self->m_measuring = false;
    const QList<std::function<void(QString)>> waiting = std::exchange(self->m_waiting, {});
    emit self->measured();
    for (const auto& then : waiting) {
        // A slot or an earlier callback may have deleted the object; the local list survives that.
        if (!self)
            co_return;
        then(self->text());
    }
}

QList<DiagnosisReport::TechnicalRow> SupportReport::rows() const
{
    return DiagnosisReport::technicalRows(m_sizes.value_or(DiagnosisReport::CacheSizes {}));
}

void SupportReport::whenReady(std::function<void(QString)> then)
{
    if (m_sizes) {
        then(text());
        return;
    }
    m_waiting.append(std::move(then));
    measure();
}

QString SupportReport::text() const
{
    return DiagnosisReport::report(rows(), Doctor::shared().findings());
}
