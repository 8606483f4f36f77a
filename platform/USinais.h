#pragma once
#include <functional>

// Turns SIGTERM into a call on the event loop's thread, where the program may close its windows in order.
void InstalaAvisoTermino(std::function<void()> aoTerminar);
