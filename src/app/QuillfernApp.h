#pragma once

#include <QApplication>

// The application object. Constructing it raises the open-file limit before anything else exists,
// so every Wine process started later inherits the raised limit.
class QuillfernApp : public QApplication
{
    Q_OBJECT

public:
    QuillfernApp(int& argc, char** argv);
};
