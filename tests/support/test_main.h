// The one main of every test program: Qt's application object is made on the main thread
// before any test runs, and a test program may ask for work to be done before it is made.
#pragma once

#include <functional>
#include <memory>

// A step run on the main thread before the application object is made (an X server for it to
// talk to, say). What it returns is kept until the application object is gone. Called from a
// namespace-scope initialiser; returns true so that it can initialise a constant.
bool RunBeforeTheApplication(std::function<std::shared_ptr<void>()> step);
