#pragma once

#include <QObject>

#include <functional>

// Runs work after the window pictures already asked for: Qt posts a window's update request as a
// low-priority event, and work posted the same way after it runs behind it. For work that the next
// picture does not need (starting requests, loading a library), so that it does not hold that
// picture up. Only update requests already posted are waited for: the first picture of a window
// being shown comes from the window system whenever it says so, and a widget shown into a window
// may ask for its picture only later. Main thread; nothing runs once `context` is gone.
namespace AfterPictures {

void run(QObject* context, std::function<void()> work);

} // namespace AfterPictures
