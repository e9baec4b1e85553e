#pragma once

#include <QString>

// Clears a model's status line on every way out of an operation, a failing or abandoned one
// included. The model is anything with a setActivity(const QString&), the prefix manager and the
// Steam client among them; the line the operation shows is set by the operation itself.
template <typename Model>
class StatusLineScope
{
public:
    explicit StatusLineScope(Model& model)
        : m_model(model)
    {
    }
    ~StatusLineScope() { m_model.setActivity(QString()); }
    StatusLineScope(const StatusLineScope&) = delete;
    StatusLineScope& operator=(const StatusLineScope&) = delete;

private:
    Model& m_model;
};
