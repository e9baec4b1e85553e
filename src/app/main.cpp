#include "app/QuillfernApp.h"

#include <QMainWindow>

int main(int argc, char* argv[])
{
    QuillfernApp app(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillfern"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
