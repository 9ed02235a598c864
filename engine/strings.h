#pragma once
// Every text a window shows comes from the string table by its numeric id.

#include <cstdint>
#include <string>

// The UTF-8 text of the id, or "" for an unknown id.
std::string LoadStr(int32_t id);
