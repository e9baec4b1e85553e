/*
 * Constructs the application, starts it and returns its event loop's exit code.
 */
#include "app/QuillfernApp.h"

int main(int argc, char* argv[])
{
    QuillfernApp app(argc, argv);
    app.start();
    return app.exec();
}
