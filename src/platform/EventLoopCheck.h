#pragma once

// A coroutine that waits for a child process or a signal is resumed through its thread's event
// loop. On a thread that runs none (a worker of a thread pool) it would never resume and its caller
// would hang without a trace. This turns that mistake into an immediate stop with a clear message.
//
// Passes on the application's main thread (whose loop may still be about to start) and on every
// thread that is inside an event loop right now; stops the program everywhere else, naming `user`.
void requireEventLoop(const char* user);
