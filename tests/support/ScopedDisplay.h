#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace TestSupport {

// Sets DISPLAY and WAYLAND_DISPLAY for this process while it lives and puts back what stood there
// before (set or not), so a test can show that a child runs without the display it would inherit.
class ScopedDisplay
{
public:
    ScopedDisplay(const QByteArray& display, const QByteArray& waylandDisplay)
    {
        for (const QByteArray& name : m_names)
            m_before.append(qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                        : std::nullopt);
        qputenv("DISPLAY", display);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
    }

    ~ScopedDisplay()
    {
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            if (m_before.at(i))
                qputenv(m_names.at(i).constData(), *m_before.at(i));
            else
                qunsetenv(m_names.at(i).constData());
        }
    }

    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    const QList<QByteArray> m_names {"DISPLAY", "WAYLAND_DISPLAY"};
    QList<std::optional<QByteArray>> m_before;
};

} // namespace TestSupport
