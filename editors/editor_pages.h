#pragma once
// The setup editors' pages for the shell's routers: registers the factory of
// each window this library builds and hands the main window its services,
// the setup wizard among them. Called once at start, after the main window is made.

class TFormQELMain;

void RegisterEditorPages(TFormQELMain& main);
