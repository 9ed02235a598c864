// QEL: the main program.

#include "shell/program_entry.h"

int main(int argc, char** argv) { return RunQel(argc, argv); }
