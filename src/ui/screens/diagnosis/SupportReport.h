#pragma once

#include "doctor/DiagnosisReport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// The diagnosis report as the screens show and copy it. Two of its rows, the sizes of the shader
// cache and of the artwork cache, take a walk through every file of a cache; the walk runs off the
// main thread when asked for, and the rows and the report are made from its result, so the window
// never stalls on a large cache.
//
// Main thread only; owned by the screen that shows the report.
class SupportReport : public QObject
{
    Q_OBJECT

public:
    explicit SupportReport(QObject* parent = nullptr);

    // The sizes of the last measurement; absent before the first one has ended.
    const std::optional<DiagnosisReport::CacheSizes>& sizes() const { return m_sizes; }

    // Starts a measurement of both caches unless one runs; `measured` follows when it ends.
    void measure();

    // The technical rows with the last measured sizes (0 MB before the first measurement).
    QList<DiagnosisReport::TechnicalRow> rows() const;

    // Calls `then` with the report text (the rows and the diagnosis's current findings): at once
    // when sizes are known from an earlier measurement, else once the measurement under way, or
    // one started now, has ended.
    // Nothing is called when this object is gone by then.
    void whenReady(std::function<void(QString)> then);

signals:
    void measured();

private:
    static QCoro::Task<> walk(QPointer<SupportReport> self);
    QString text() const;

    std::optional<DiagnosisReport::CacheSizes> m_sizes;
    bool m_measuring = false;
    QList<std::function<void(QString)>> m_waiting;
};
