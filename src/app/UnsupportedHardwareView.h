#pragma once

#include <QWidget>

// The page a machine sees that cannot run what the application builds on. The stage rule of this
// build never selects it; it stays as the root view's third stage.
class UnsupportedHardwareView : public QWidget
{
    Q_OBJECT

public:
    explicit UnsupportedHardwareView(QWidget* parent = nullptr);
};
