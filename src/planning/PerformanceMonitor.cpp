#include "planning/PerformanceMonitor.h"

PerformanceMonitor::PerformanceMonitor() = default;

PerformanceMonitor& PerformanceMonitor::shared()
{
    static PerformanceMonitor instance;
    return instance;
}

void PerformanceMonitor::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}
