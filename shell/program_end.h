#pragma once
// Leaving the wizard at first run ends the program at once: the knob reader
// stops, the main window is marked closed so that its closing steps do not
// run (nothing goes to the nodes), and the message loop ends. Tests put their
// own ending in its place.

#include <functional>

void EndProgramNow();
// Replaces the ending; an empty one restores the program's.
void SetProgramEnd(std::function<void()> end);
