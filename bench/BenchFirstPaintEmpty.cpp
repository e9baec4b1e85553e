// The yardstick of BenchFirstPaint: an empty Qt Widgets window of the app's size, nothing else.

#include "FirstPaintProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaintProbe::Probe probe(nullptr);
    QWidget window;
    window.resize(940, 880);
    window.show();
    return app.exec();
}
