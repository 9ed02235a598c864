/*
 * Passes the arguments to CompanionWinMain and returns its exit code.
 */
#include "companion/main_shortcut.h"

int main(int argc, char** argv) { return CompanionWinMain(argc, argv); }
