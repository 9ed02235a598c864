#pragma once
// The measurement windows for the shell's routers: registers the factory of
// each window this library builds. Called once at start, after the main
// window is made. responseViewClosed runs when the response view closes, for
// the editors that drive it.

#include <functional>

void RegisterCalibrationPages(std::function<void()> responseViewClosed);
