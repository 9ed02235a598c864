#pragma once
// The program's icon on every window, in the sizes the desktop's icon
// theme has, each read from its file the first time a size is drawn.

void SetProgramIcon();
