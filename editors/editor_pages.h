#pragma once
// The setup editors' pages for the shell's routers: registers the factory of
// each window this library builds and fills the main window's hooks that
// reach those windows. Called once at start, after the main window is made.

class TFormQELMain;

void RegisterEditorPages(TFormQELMain& main);
