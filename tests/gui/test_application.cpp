#include "system/gui/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

using rq::gui::Application;
using rq::gui::applicationTerminated;

// A worker thread (the stick copy is one) looks at the request to end while the
// user-interface thread makes it: it must see the request, and see it forgotten again.
TEST(Application, WorkerThreadsSeeTheRequestToEndAndItsReset)
{
    Application *app = Application::instance();
    ASSERT_NE(app, nullptr);
    ASSERT_FALSE(applicationTerminated());

    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        while (!applicationTerminated())
            std::this_thread::yield();
    });
    while (!started)
        std::this_thread::yield();
    app->Terminate();
    worker.join(); // a worker that never saw the request would hang here
    EXPECT_TRUE(applicationTerminated());

    app->resetTermination();
    bool seenAfterReset = true;
    std::thread after([&] { seenAfterReset = applicationTerminated(); });
    after.join();
    EXPECT_FALSE(seenAfterReset);
}
