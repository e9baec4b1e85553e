/*
 * Wraps the work in a QObject parented to the context and posts it a low-priority event, whose
 * handler runs the work once.
 */
#include "platform/AfterPictures.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace {

const QEvent::Type kRunWork = QEvent::Type(QEvent::registerEventType());

// Carries the work to its turn; goes with its context.
class Runner : public QObject
{
public:
    Runner(QObject* context, std::function<void()> work)
        : QObject(context)
        , m_work(std::move(work))
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != kRunWork)
            return QObject::event(event);
        // The work is moved out and deletion requested first, because the work may destroy the
        // context and this runner with it; no member is touched afterwards.
        const std::function<void()> work = std::exchange(m_work, {});
        deleteLater();
        if (work)
            work();
        return true;
    }

private:
    std::function<void()> m_work;
};

} // namespace

namespace AfterPictures {

void run(QObject* context, std::function<void()> work)
{
    auto* runner = new Runner(context, std::move(work));
    QCoreApplication::postEvent(runner, new QEvent(kRunWork), Qt::LowEventPriority);
}

} // namespace AfterPictures
