// QEL: the main program, with every window library linked in.

#include "editors/editor_pages.h"
#include "shell/program_entry.h"

int main(int argc, char** argv) { return RunQel(argc, argv, RegisterEditorPages); }
